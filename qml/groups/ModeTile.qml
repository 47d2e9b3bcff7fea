import QtQuick
import Oblanto.Components

// A mode tile of the remote settings: a glyph over a bold label.
Item {
    id: tile
    property real tileWidth: 0
    property real tileHeight: 0
    property string glyph
    property real glyphSize: 1
    property string label
    property real labelSize: 1
    signal tapped()
    width: tileWidth
    height: tileHeight
    clip: true

    Column {
        anchors.centerIn: parent
        spacing: tile.tileHeight / 0.07 * 0.005
        PlainText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: tile.glyph
            font.family: "Tarvish"
            font.pixelSize: Math.max(1, tile.glyphSize)
            color: "white"
        }
        PlainText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: tile.label
            font.bold: true
            font.pixelSize: Math.max(1, tile.labelSize)
            color: "white"
        }
    }
    TapHandler {
        onTapped: tile.tapped()
    }
}
