import QtQuick
import Qt5Compat.GraphicalEffects
import Oblanto.Components

// One element of a weather look: a white text or a symbol, padded, with a black glow of radius 5,
// aligned inside its frame (leading, centre or trailing; always centred vertically), in the
// system font of `fontSize` (which also sizes a symbol), moved by its offset from the look's
// top-left corner.
Item {
    id: element
    property string text: ""
    property string symbol: ""
    property bool isSymbol: false
    property real frameWidth: 0
    property real frameHeight: 0
    // "leading", "centre" or "trailing".
    property string alignment: "centre"
    property real fontSize: 12
    // The system font's stand-in: metrics close to the looks' design.
    property string fontFamily: "Liberation Sans"
    property real offsetX: 0
    property real offsetY: 0
    readonly property real padding: 16

    x: offsetX
    y: offsetY
    width: frameWidth
    height: frameHeight

    readonly property real contentWidth: element.isSymbol ? glyph.width
                                                         : Math.min(Math.ceil(natural.advanceWidth), Math.max(0, element.frameWidth - 2 * element.padding))
    readonly property real contentHeight: element.isSymbol ? glyph.height : label.height

    // The text's width on one line; the frame's width (less the padding) wraps a longer one.
    TextMetrics {
        id: natural
        text: element.text
        font: label.font
    }

    Item {
        id: padded
        width: element.contentWidth + 2 * element.padding
        height: element.contentHeight + 2 * element.padding
        x: element.alignment === "leading" ? 0
         : element.alignment === "trailing" ? element.frameWidth - width
         : (element.frameWidth - width) / 2
        y: (element.frameHeight - height) / 2

        // The glow needs shaders; the software renderer draws the element without it.
        DropShadow {
            anchors.fill: content
            source: content
            visible: GraphicsInfo.api !== GraphicsInfo.Software
            radius: 5
            samples: 11
            color: "black"
            transparentBorder: true
        }
        Item {
            id: content
            x: element.padding
            y: element.padding
            width: element.contentWidth
            height: element.contentHeight

            PlainText {
                id: label
                objectName: "weatherText"
                visible: !element.isSymbol
                width: element.contentWidth
                text: element.text
                color: "white"
                font.pixelSize: Math.max(1, element.fontSize)
                font.family: element.fontFamily
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                horizontalAlignment: element.alignment === "leading" ? Text.AlignLeft
                                   : element.alignment === "trailing" ? Text.AlignRight : Text.AlignHCenter
            }
            WeatherSymbol {
                id: glyph
                objectName: "weatherSymbol"
                visible: element.isSymbol
                name: element.symbol
                size: element.fontSize
            }
        }
    }
}
