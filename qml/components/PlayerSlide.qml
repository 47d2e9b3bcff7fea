import QtQuick
import Oblanto.ComponentModels

// One slide: its background, then its components in slide order (later ones in front, each
// raised by its own z). Coming on screen and leaving go to the slide model, which starts the
// slide's timers and records its play.
Item {
    id: slide
    required property QtObject model
    property real transitionDuration: 0

    SlideContent {
        id: content
        slide: slide.model
    }

    Rectangle {
        objectName: "slideBackground"
        anchors.fill: parent
        visible: content.backgroundColor !== ""
        color: content.backgroundColor !== "" ? content.backgroundColor : "transparent"
    }

    Item {
        id: stack
        anchors.fill: parent
        Repeater {
            model: content.components
            delegate: ComponentContentView {
                required property QtObject modelData
                componentModel: modelData
                slideWidth: stack.width
                slideHeight: stack.height
            }
        }
    }

    Component.onCompleted: content.shown(transitionDuration)
    Component.onDestruction: content.left()
}
