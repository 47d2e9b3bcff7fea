import QtQuick

// The camera's shutter: the icon font's glyph U+E514, black, a fifth of the smaller side, centred.
Text {
    text: "\uE514"
    color: "black"
    font.family: "Tarvish"
    font.pixelSize: Math.max(1, 0.2 * Math.min(width, height))
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
