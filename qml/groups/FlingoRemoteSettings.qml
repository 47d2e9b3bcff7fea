import QtQuick
import Oblanto.Components
import Oblanto.GroupModels

// The remote's settings panel: over a frosted backdrop that closes the panel when tapped, the list
// of peer screens and the mode tiles, min(W × 0.95, H × 0.475) wide, at most 310 points.
Item {
    id: settings
    property ScreenListModel screens: null
    // What the frosted backdrop blurs.
    property Item backdrop: null
    readonly property real panelWidth: Math.min(width * 0.95, height * 0.475, 310)

    TranslucentBackground {
        anchors.fill: parent
        backdrop: settings.backdrop
        MouseArea {
            objectName: "settingsBackdropTap"
            anchors.fill: parent
            onClicked: if (settings.screens !== null) settings.screens.close()
        }
    }
    ScreenView {
        objectName: "screenView"
        anchors.centerIn: parent
        width: settings.panelWidth
        height: settings.height
        screens: settings.screens
    }
}
