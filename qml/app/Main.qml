import QtQuick
import QtQuick.Window

// The player's one window: black, borderless, covering the screen. Without a window manager the
// full-screen state alone does not resize the window, so its size follows the screen.
Window {
    id: playerWindow
    title: "Oblanto"
    color: "black"
    flags: Qt.FramelessWindowHint
    x: 0
    y: 0
    width: Screen.width
    height: Screen.height
    visibility: Window.FullScreen
    visible: true
}
