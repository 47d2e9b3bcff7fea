import QtQuick
import Oblanto.ComponentModels

// The screen scanner draws nothing: its clear frame only starts the scanning each time it comes on
// screen, once a frame with it has been drawn, so that the first picture is of its own slide and
// not of the one before. A still scene may draw no new frame: then it starts a moment later.
Item {
    id: root
    required property ScreenScannerViewModel model
    property bool shown: false
    property bool awaitingFrame: false
    anchors.fill: parent

    function appear() {
        if (!root.shown || root.model === null) return
        root.awaitingFrame = true
        stillScene.restart()
        if (root.Window.window !== null) root.Window.window.requestUpdate()
    }
    function start() {
        if (!root.awaitingFrame) return
        root.awaitingFrame = false
        stillScene.stop()
        if (root.shown && root.model !== null) root.model.viewAppeared()
    }
    onShownChanged: appear()
    Component.onCompleted: appear()
    Connections {
        target: root.Window.window
        enabled: root.awaitingFrame
        function onFrameSwapped() { root.start() }
    }
    Timer {
        id: stillScene
        interval: 250
        onTriggered: root.start()
    }
}
