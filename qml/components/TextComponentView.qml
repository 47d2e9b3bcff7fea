import QtQuick

// Text laid out in design pixels (the program's resolution) and scaled to the real frame.
Item {
    id: root
    required property QtObject model
    anchors.fill: parent
    clip: true

    readonly property real designW: Math.max(1, model.designWidth * model.width)
    readonly property real designH: Math.max(1, model.designHeight * model.height)
    readonly property real fontPixels: model.fontSize * model.designWidth
    readonly property real lineGap: fontPixels * model.lineSpacing
    readonly property real pad: model.padding * model.designWidth

    Text {
        visible: root.model.hasText
        width: root.designW - 2 * root.pad
        x: root.pad
        y: root.lineGap / 2 + root.pad
        text: root.model.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: root.model.fontColor
        font.family: root.model.fontName
        font.pixelSize: Math.max(1, root.fontPixels)
        font.weight: root.model.fontWeight
        font.italic: root.model.italic
        font.underline: root.model.underline
        font.strikeout: root.model.lineThrough
        font.letterSpacing: root.model.letterSpacing * root.model.designWidth
        lineHeightMode: Text.FixedHeight
        lineHeight: root.fontPixels * 1.2 + root.lineGap
        horizontalAlignment: root.model.alignment === "left" ? Text.AlignLeft
                           : root.model.alignment === "right" ? Text.AlignRight : Text.AlignHCenter
        transform: Scale {
            xScale: root.width / root.designW
            yScale: root.height / root.designH
        }
    }
}
