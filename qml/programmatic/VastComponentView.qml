import QtQuick
import Oblanto.ComponentModels
import Oblanto.MediaModels
import Oblanto.ProgrammaticModels
import Oblanto.Media

// The creative a VAST component shows now, drawn by the view of its kind, a nested component (a
// wrapper) by a view like this one; empty while there is none. Each creative gets a view of its
// own, which tells the model when its first picture is on screen.
Item {
    id: view
    required property VastViewModel model
    readonly property ComponentViewModel shown: model ? model.controller.model : null

    Loader {
        id: body
        anchors.fill: parent
    }
    function reload() {
        body.sourceComponent = null
        body.sourceComponent = !view.shown ? null
                             : view.shown.componentKind === "image" ? imageView
                             : view.shown.componentKind === "video" ? videoView
                             : view.shown.componentKind === "vast" ? nestedView : null
    }
    onShownChanged: reload()

    // qmllint disable unqualified
    Component {
        id: imageView
        ImageComponentView {
            model: view.shown as ImageViewModel
            onStatusChanged: if (status === Image.Ready && view.model) view.model.pictureShown(model)
        }
    }
    Component {
        id: videoView
        VideoComponentView {
            model: view.shown as VideoViewModel
            onPictureShown: if (view.model) view.model.pictureShown(model)
        }
    }
    Component {
        id: nestedView
        Loader {
            Component.onCompleted: setSource(Qt.resolvedUrl("VastComponentView.qml"), { model: view.shown })
        }
    }
    // qmllint enable unqualified

    // The model appears when it is played (its slide shown), not when its view is made: the view
    // of a slide prepared ahead is made off screen.
    Component.onCompleted: reload()
}
