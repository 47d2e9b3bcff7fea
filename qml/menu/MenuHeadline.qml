import QtQuick
import Oblanto.Components

// A menu's headline: bold, rounded, grey, as high as its frame, at the leading edge.
PlainText {
    objectName: "menuHeadline"
    font.pixelSize: Math.max(1, height)
    font.bold: true
    color: Qt.rgba(105 / 255, 105 / 255, 105 / 255, 1)
    verticalAlignment: Text.AlignVCenter
    horizontalAlignment: Text.AlignLeft
    elide: Text.ElideRight
    maximumLineCount: 1
}
