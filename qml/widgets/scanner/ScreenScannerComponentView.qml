import QtQuick
import Oblanto.ComponentModels
import Oblanto.WidgetModels

// The screen scanner draws nothing: its clear frame only starts the scanning each time it comes on
// screen, once a frame with it has been drawn, so that the first picture is of its own slide and
// not of the one before. A window that draws no frame (hidden) starts it a moment later.
Item {
    id: root
    required property ScreenScannerViewModel model
    property bool shown: false
    anchors.fill: parent

    function appear() {
        if (!root.shown || root.model === null) return
        frameWatch.arm()
        undrawn.restart()
    }
    function start() {
        frameWatch.disarm()
        undrawn.stop()
        if (root.shown && root.model !== null) root.model.viewAppeared()
    }
    onShownChanged: appear()
    Component.onCompleted: appear()
    DrawnFrameWatch {
        id: frameWatch
        onDrawn: root.start()
    }
    Timer {
        id: undrawn
        interval: 3000
        onTriggered: root.start()
    }
}
