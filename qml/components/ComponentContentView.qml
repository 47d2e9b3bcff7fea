import QtQuick

// Places one component by its position (fractions of the slide) and fades it in and out.
Item {
    id: view
    required property QtObject componentModel
    property real slideWidth: 0
    property real slideHeight: 0

    x: componentModel.x * slideWidth
    y: componentModel.y * slideHeight
    z: componentModel.z
    width: componentModel.width * slideWidth
    height: componentModel.height * slideHeight
    opacity: componentModel.visible ? 1 : 0
    visible: opacity > 0
    Behavior on opacity {
        enabled: view.componentModel.fadeDuration > 0
        NumberAnimation { duration: view.componentModel.fadeDuration * 1000 }
    }

    Loader {
        anchors.fill: parent
        // The component's own opacity, animated when the model asks for it (drag reset).
        opacity: view.componentModel.opacity
        Behavior on opacity {
            enabled: view.componentModel.opacityDuration > 0
            NumberAnimation { duration: view.componentModel.opacityDuration * 1000 }
        }
        sourceComponent: view.componentModel.componentKind === "image" ? imageView
                       : view.componentModel.componentKind === "text" ? textView
                       : view.componentModel.componentKind === "htmltext" ? htmlTextView : null
    }
    Component {
        id: imageView
        ImageComponentView { model: view.componentModel }
    }
    Component {
        id: textView
        TextComponentView { model: view.componentModel }
    }
    Component {
        id: htmlTextView
        HtmlTextComponentView { model: view.componentModel }
    }
}
