import QtQuick
import Oblanto.ComponentModels
import Oblanto.MediaModels
import Oblanto.Components

// The picture of a video element, drawn from its model's player. The player starts when the
// element comes on screen (unless it starts paused); when the view goes, the model lets the
// decoder go. Until its first picture (or its failure) the view holds its slide's entry.
VideoFrameView {
    id: output
    required property VideoViewModel model
    property EntryGate gate: null
    property bool started: false
    property bool released: false

    anchors.fill: parent
    // The model goes before its view when a slide is torn down.
    fillMode: !model ? VideoFrameView.Stretch
            : model.fillMode === "fit" ? VideoFrameView.PreserveAspectFit
            : model.fillMode === "fill" ? VideoFrameView.PreserveAspectCrop : VideoFrameView.Stretch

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
    onPictureShown: release()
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
