import QtQuick
import Oblanto.GroupModels
import Oblanto.Components

// The selected item's volume as a fill from the leading edge with its speaker glyph; an item
// without volume (-1) is drawn at 30 % with no fill, and a drag gives it one from 0.
Item {
    id: slider
    property var selected: null
    property RemoteActions actions: null
    readonly property real volume: selected !== null && selected.volume !== undefined ? selected.volume : -1
    property real startingValue: 0
    opacity: volume === -1 ? 0.3 : 1.0

    function glyphFor(v) {
        if (v > 0.75) return "\ue414"
        if (v > 0.5) return "\ue413"
        if (v > 0.25) return "\ue412"
        if (v === 0 || v === -1) return "\ue410"
        return "\ue411"
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.7)
    }
    Rectangle {
        objectName: "volumeFill"
        width: slider.volume === -1 ? 0 : slider.width * Math.max(0, Math.min(1, slider.volume))
        height: parent.height
        color: Qt.rgba(0.8667, 0.8667, 0.8667, 1)
    }
    PlainText {
        objectName: "volumeGlyph"
        anchors.verticalCenter: parent.verticalCenter
        x: slider.height * 0.15
        text: slider.glyphFor(slider.volume)
        font.family: "Tarvish"
        font.pixelSize: Math.max(1, slider.width * 0.3)
        color: "#b2b2b2"
    }
    MouseArea {
        objectName: "volumeDrag"
        anchors.fill: parent
        preventStealing: true
        property real pressX: 0
        onPressed: (mouse) => {
            pressX = mouse.x
            slider.startingValue = slider.volume
        }
        onPositionChanged: (mouse) => {
            if (slider.selected !== null && slider.actions !== null)
                slider.actions.slideVolume(slider.selected, slider.startingValue, mouse.x - pressX, slider.width)
        }
    }
}
