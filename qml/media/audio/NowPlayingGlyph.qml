import QtQuick
import Oblanto.Components

// The symbol of a "Now Playing" panel in the icon font; on artwork white with a small black
// shadow below it, else in the panel's text colour.
Item {
    id: glyph
    property string text: ""
    property real size: 10
    property color color: "black"
    property bool overArtwork: false
    implicitWidth: face.implicitWidth
    implicitHeight: face.implicitHeight

    PlainText {
        objectName: "glyphShadow"
        x: 0
        y: 2
        visible: glyph.overArtwork
        text: glyph.text
        color: "black"
        opacity: 0.6
        font.family: "Tarvish"
        font.pixelSize: glyph.size
    }
    PlainText {
        id: face
        objectName: "glyphFace"
        text: glyph.text
        color: glyph.overArtwork ? "white" : glyph.color
        font.family: "Tarvish"
        font.pixelSize: glyph.size
    }
}
