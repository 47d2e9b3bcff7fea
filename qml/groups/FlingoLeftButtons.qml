import QtQuick
import Oblanto.GroupModels

// The remote's left bar: the selected item's volume, the draw toggle and the minimise arrow.
Item {
    id: bar
    property var selected: null
    property RemoteActions actions: null
    property DrawingRemote remote: null
    readonly property string state_: remote !== null ? remote.touchpadState : "default"

    Row {
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.leftMargin: 8
        VolumeSlider {
            objectName: "volumeSlider"
            width: bar.width * 0.462
            height: bar.width * 0.21
            selected: bar.selected
            actions: bar.actions
            clip: true
        }
        BarButton {
            objectName: "drawToggle"
            barWidth: bar.width
            glyph: bar.state_ === "draw" ? "\uf214" : "\uf221"
            onTapped: bar.actions.toggleDrawMode()
        }
        BarButton {
            objectName: "minimiseArrow"
            barWidth: bar.width
            glyph: "\ue108"
            glyphRotation: bar.state_ === "minimized" ? 270 : 90
            onTapped: bar.actions.toggleMinimized()
        }
    }
}
