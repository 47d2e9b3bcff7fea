import QtQuick
import Oblanto.WidgetModels

// The "keyboard" component: the picture of the keyboard's state stretched over the frame, with an
// invisible button over each key, placed from the key's place in the 630 x 255 layout.
Item {
    id: view
    objectName: "keyboard"
    property KeyboardViewModel model: null
    readonly property real scaleX: width / 630
    readonly property real scaleY: height / 255

    Image {
        objectName: "keyboardPicture"
        anchors.fill: parent
        source: view.model !== null ? view.model.picture : ""
        fillMode: Image.Stretch
        smooth: true
    }

    Repeater {
        model: view.model !== null ? view.model.keys : []
        // qmllint disable unqualified
        delegate: MouseArea {
            required property int index
            required property var modelData
            objectName: "keyboardKey"
            x: modelData.x * view.scaleX
            y: modelData.y * view.scaleY
            width: modelData.width * view.scaleX
            height: modelData.height * view.scaleY
            onClicked: view.model.press(index, view)
        }
        // qmllint enable unqualified
    }
}
