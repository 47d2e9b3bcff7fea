import QtQuick
import Oblanto.ComponentModels
import Oblanto.WidgetModels
import Oblanto.Components

// Text laid out in design pixels (the program's resolution) and scaled to the real frame.
Item {
    id: root
    required property TextViewModel model
    anchors.fill: parent
    clip: true
    // The model goes away with its slide, possibly before this view: the view then shows nothing.
    readonly property bool live: model !== null
    readonly property real designWidth: live ? model.designWidth : 1

    readonly property real designW: Math.max(1, designWidth * (live ? model.width : 1))
    readonly property real designH: Math.max(1, (live ? model.designHeight * model.height : 1))
    readonly property real fontPixels: (live ? model.fontSize : 0) * designWidth
    readonly property real lineGap: fontPixels * (live ? model.lineSpacing : 0)
    readonly property real pad: (live ? model.padding : 0) * designWidth

    PlainText {
        visible: root.live && root.model.hasText
        width: root.designW - 2 * root.pad
        x: root.pad
        y: root.lineGap / 2 + root.pad
        text: root.live ? root.model.text : ""
        wrapMode: Text.Wrap
        color: root.live ? root.model.fontColor : "transparent"
        font.family: root.live ? root.model.fontName : ""
        font.pixelSize: Math.max(1, root.fontPixels)
        font.weight: root.live ? root.model.fontWeight : 400
        font.italic: root.live && root.model.italic
        font.underline: root.live && root.model.underline
        font.strikeout: root.live && root.model.lineThrough
        font.letterSpacing: (root.live ? root.model.letterSpacing : 0) * root.designWidth
        lineHeightMode: Text.FixedHeight
        lineHeight: root.fontPixels * 1.2 + root.lineGap
        horizontalAlignment: !root.live ? Text.AlignHCenter
                           : root.model.alignment === "left" ? Text.AlignLeft
                           : root.model.alignment === "right" ? Text.AlignRight : Text.AlignHCenter
        transform: Scale {
            xScale: root.width / root.designW
            yScale: root.height / root.designH
        }
    }
}
