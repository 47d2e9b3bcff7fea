import QtQuick
import Oblanto.GroupModels

// The remote's right bar: withdraw (a tap withdraws the selection, or clears all and closes the
// remote when minimized or with nothing selected; held 1 s it clears all, held 2 s it also
// closes the remote), play/pause for videos and ±10 s for videos and documents.
Item {
    id: bar
    property var selected: null
    property RemoteActions actions: null
    property DrawingRemote remote: null
    // Whether anything is handed over.
    property bool hasItems: false
    readonly property string type: selected !== null && selected.type !== undefined ? selected.type : ""
    readonly property bool paused: selected !== null && selected.isPaused === true

    Row {
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        anchors.rightMargin: 8
        BarButton {
            id: withdraw
            objectName: "withdrawButton"
            barWidth: bar.width
            glyph: bar.hasItems && bar.remote !== null && bar.remote.touchpadState !== "minimized"
                   && !bar.remote.drawingActivated ? "\ue748" : "\ue903"
            glyphRotation: 90
            // The holds: 1 s clears everything, 2 s closes the remote as well; a press that held
            // no second is a tap.
            property bool held: false
            Timer {
                id: clearHold
                interval: 1000
                onTriggered: {
                    withdraw.held = true
                    bar.actions.clearAllOnHold()
                }
            }
            Timer {
                id: closeHold
                interval: 2000
                onTriggered: bar.actions.closeRemoteOnHold()
            }
            MouseArea {
                objectName: "withdrawPress"
                anchors.fill: parent
                property point pressedAt
                function cancelHolds() {
                    clearHold.stop()
                    closeHold.stop()
                }
                onPressed: (mouse) => {
                    pressedAt = Qt.point(mouse.x, mouse.y)
                    withdraw.held = false
                    clearHold.start()
                    closeHold.start()
                }
                onPositionChanged: (mouse) => {
                    if (Math.hypot(mouse.x - pressedAt.x, mouse.y - pressedAt.y) > 10) cancelHolds()
                }
                onReleased: {
                    const wasHeld = withdraw.held || !clearHold.running
                    cancelHolds()
                    if (!wasHeld && containsMouse) bar.actions.withdrawOrClose(bar.selected)
                }
                onCanceled: cancelHolds()
            }
        }
        BarButton {
            objectName: "playPauseButton"
            barWidth: bar.width
            glyph: bar.paused ? "\ue732" : "\ue760"
            opacity: bar.type === "video" ? 1.0 : 0.3
            onTapped: bar.actions.togglePlayPause(bar.selected)
        }
        BarButton {
            objectName: "backwardButton"
            barWidth: bar.width
            glyph: bar.type === "document" ? "\ue702" : "\ue712"
            glyphSize: bar.type === "document" ? bar.width * 0.1 : bar.width * 0.15
            opacity: bar.type === "video" || bar.type === "document" ? 1.0 : 0.3
            onTapped: bar.actions.skip(bar.selected, false)
        }
        BarButton {
            objectName: "forwardButton"
            barWidth: bar.width
            glyph: bar.type === "document" ? "\ue703" : "\ue716"
            glyphSize: bar.type === "document" ? bar.width * 0.1 : bar.width * 0.15
            opacity: bar.type === "video" || bar.type === "document" ? 1.0 : 0.3
            onTapped: bar.actions.skip(bar.selected, true)
        }
    }
}
