import QtQuick
import QtMultimedia
import Oblanto.ComponentModels

// The picture of a video element, drawn from its model's player. The player starts when the
// element comes on screen (unless it starts paused); when the view goes, the model lets the
// decoder go. Until its first picture (or its failure) the view holds its slide's entry.
VideoOutput {
    id: output
    required property VideoViewModel model
    property EntryGate gate: null
    property bool started: false
    property bool released: false

    anchors.fill: parent
    fillMode: model.fillMode === "fit" ? VideoOutput.PreserveAspectFit
            : model.fillMode === "fill" ? VideoOutput.PreserveAspectCrop : VideoOutput.Stretch

    function startWhenShown() {
        if (started || !model || !model.visible) return
        started = true
        if (!model.pausedAtStart) model.internalPlay()
    }
    function release() {
        if (released) return
        released = true
        if (gate) gate.waiting--
    }

    Connections {
        target: output.model
        function onVisibleChanged() { output.startWhenShown() }
        function onErrorChanged() { if (output.model.error) output.release() }
    }
    Connections {
        target: output.videoSink
        function onVideoFrameChanged() { output.release() }
    }
    Component.onCompleted: {
        if (gate) gate.waiting++
        model.attachView(output.videoSink)
        startWhenShown()
    }
    Component.onDestruction: {
        release()
        if (model) model.detachView(output.videoSink)
    }
}
