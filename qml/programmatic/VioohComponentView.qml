import QtQuick
import Oblanto.ComponentModels
import Oblanto.MediaModels
import Oblanto.ProgrammaticModels
import Oblanto.Media

// The creative a VIOOH component shows now, drawn by the view of its kind (image, video, sound
// or document); empty while there is none. Each ad gets a view of its own, which tells the model
// when its first picture is on screen and writes the ad's play-log row when it leaves.
Item {
    id: view
    required property VioohComponentViewModel model
    readonly property ComponentViewModel shown: model ? model.model : null

    Loader {
        id: body
        anchors.fill: parent
    }
    function reload() {
        body.sourceComponent = null
        body.sourceComponent = !view.shown ? null
                             : view.shown.componentKind === "image" ? imageView
                             : view.shown.componentKind === "video" ? videoView
                             : view.shown.componentKind === "audio" ? audioView
                             : view.shown.componentKind === "document" ? documentView : null
    }
    onShownChanged: reload()

    // qmllint disable unqualified
    Component {
        id: imageView
        ImageComponentView {
            id: image
            model: view.shown as ImageViewModel
            onStatusChanged: if (status === Image.Ready && view.model) view.model.pictureShown(model)
            ComponentAppearance { id: imagePlay; host: view.model; component: image.model }
            Component.onCompleted: imagePlay.appeared()
        }
    }
    Component {
        id: videoView
        VideoComponentView {
            id: video
            model: view.shown as VideoViewModel
            onPictureShown: if (view.model) view.model.pictureShown(model)
            ComponentAppearance { id: videoPlay; host: view.model; component: video.model }
            Component.onCompleted: videoPlay.appeared()
        }
    }
    Component {
        id: audioView
        AudioComponentView {
            id: audio
            model: view.shown as AudioViewModel
            ComponentAppearance { id: audioPlay; host: view.model; component: audio.model }
            Component.onCompleted: {
                audioPlay.appeared()
                if (view.model) view.model.pictureShown(audio.model)
            }
        }
    }
    Component {
        id: documentView
        PDFComponentView {
            id: document
            model: view.shown as PDFViewModel
            ComponentAppearance { id: documentPlay; host: view.model; component: document.model }
            Component.onCompleted: {
                documentPlay.appeared()
                if (view.model) view.model.pictureShown(document.model)
            }
        }
    }
    // qmllint enable unqualified

    // The model appears when it is played (its slide shown), not when its view is made: the view
    // of a slide prepared ahead is made off screen.
    Component.onCompleted: reload()
    Component.onDestruction: if (model) model.disappear()
}
