import QtQuick
import Oblanto.Components

// A button of the remote's bars: an icon in a square on black at 70 %, with rounded corners.
Item {
    id: button
    property real barWidth: 0
    property string glyph
    property real glyphSize: barWidth * 0.1
    property real glyphRotation: 0
    signal tapped()
    width: barWidth * 0.21
    height: width

    Rectangle {
        anchors.fill: parent
        radius: button.barWidth * 0.063
        color: Qt.rgba(0, 0, 0, 0.7)
    }
    PlainText {
        objectName: "barGlyph"
        anchors.centerIn: parent
        text: button.glyph
        rotation: button.glyphRotation
        font.family: "Tarvish"
        font.pixelSize: Math.max(1, button.glyphSize)
        color: "#dddddd"
    }
    TapHandler {
        onTapped: button.tapped()
    }
}
