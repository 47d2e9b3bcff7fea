import QtQuick
import QtMultimedia
import Oblanto.ComponentModels

// The picture of a video element, drawn from its model's player. The player starts when the
// element comes on screen (unless it starts paused); when the view goes, the model lets the
// decoder go.
VideoOutput {
    id: output
    required property VideoViewModel model
    property bool started: false

    anchors.fill: parent
    fillMode: model.fillMode === "fit" ? VideoOutput.PreserveAspectFit
            : model.fillMode === "fill" ? VideoOutput.PreserveAspectCrop : VideoOutput.Stretch

    function startWhenShown() {
        if (started || !model || !model.visible) return
        started = true
        if (!model.pausedAtStart) model.internalPlay()
    }

    Connections {
        target: output.model
        function onVisibleChanged() { output.startWhenShown() }
    }
    Component.onCompleted: {
        model.attachView(output.videoSink)
        startWhenShown()
    }
    Component.onDestruction: {
        if (model) model.detachView(output.videoSink)
    }
}
