import QtQuick
import Oblanto.ComponentModels
import Oblanto.MediaModels
import Oblanto.Components

// The picture of a video element, drawn from its model's player. The player starts when the
// element comes on screen (unless it starts paused); when the view goes, the model lets the
// decoder go. Until its first picture (or its failure) the view holds its slide's entry.
// Built ahead with its slide (see PlayerTimeline), the view has the player stand still on the
// start's picture: the file is opened and its first picture decoded and drawn before the change,
// which then only starts it, and the slide enters at once.
VideoFrameView {
    id: output
    required property VideoViewModel model
    property EntryGate gate: null
    property bool staged: false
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
        if (staged) model.cue()
        startWhenShown()
    }
    Component.onDestruction: {
        release()
        if (model) model.detachView(output.videoSink)
    }
}
