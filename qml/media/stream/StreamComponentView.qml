import QtQuick
import QtMultimedia
import Oblanto.ComponentModels
import Oblanto.MediaModels

// A live stream with its channel's programme guide over the lower part while the model shows it:
// 96 % of the width by 33 % of the height, 2 % of the width from the edges, sliding up from the
// bottom edge and back over 1 s. The stream starts when the view comes on screen and stops, on a
// worker, when it goes; the frames stop reaching the view before it goes.
Item {
    id: root
    required property StreamViewModel model
    property bool started: false

    VideoOutput {
        id: output
        objectName: "streamOutput"
        anchors.fill: parent
        fillMode: VideoOutput.PreserveAspectFit
    }

    Item {
        id: guideLayer
        objectName: "epgLayer"
        anchors.fill: parent
        z: 1
        clip: true
        readonly property real margin: width * 0.02
        readonly property bool shown: root.model !== null && root.model.epg !== null && root.model.showEPG
        // 0 below the bottom edge, 1 in its place; only a change of `shown` moves it.
        property real rise: shown ? 1 : 0
        Behavior on rise {
            NumberAnimation {
                duration: 1000
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
            }
        }
        visible: root.model !== null && root.model.epg !== null && rise > 0

        EPGView {
            id: guide
            model: root.model ? root.model.epg : null
            x: guideLayer.margin
            width: guideLayer.width * 0.96
            height: guideLayer.height * 0.33
            // In: its bottom 2 % of the width above the component's; out: below the bottom edge.
            y: guideLayer.height - guideLayer.rise * (guideLayer.margin + height)
            backdrop: output
            backdropRect: Qt.rect(x, y, width, height)
        }
    }

    function startWhenShown() {
        if (started || !model || !model.visible) return
        started = true
        model.startStream()
    }
    Connections {
        target: root.model
        function onVisibleChanged() { root.startWhenShown() }
    }
    Component.onCompleted: {
        model.attachView(output.videoSink)
        startWhenShown()
    }
    Component.onDestruction: {
        if (!model) return
        model.detachView(output.videoSink)
        if (started) model.stopInBackground()
    }
}
