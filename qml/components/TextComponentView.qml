import QtQuick

// Text laid out in design pixels (the program's resolution) and scaled to the real frame.
Item {
    id: root
    required property QtObject model
    anchors.fill: parent
    clip: true
    // The model goes away with its slide, possibly before this view: a neutral stand-in then.
    readonly property QtObject m: model ? model : gone
    QtObject {
        id: gone
        property bool hasText: false
        property string text: ""
        property string fontName: ""
        property string fontColor: "transparent"
        property string alignment: "center"
        property int fontWeight: 400
        property bool italic: false
        property bool underline: false
        property bool lineThrough: false
        property real fontSize: 0
        property real lineSpacing: 0
        property real padding: 0
        property real letterSpacing: 0
        property real designWidth: 1
        property real designHeight: 1
        property real width: 1
        property real height: 1
    }

    readonly property real designW: Math.max(1, m.designWidth * m.width)
    readonly property real designH: Math.max(1, m.designHeight * m.height)
    readonly property real fontPixels: m.fontSize * m.designWidth
    readonly property real lineGap: fontPixels * m.lineSpacing
    readonly property real pad: m.padding * m.designWidth

    Text {
        visible: root.m.hasText
        width: root.designW - 2 * root.pad
        x: root.pad
        y: root.lineGap / 2 + root.pad
        text: root.m.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: root.m.fontColor
        font.family: root.m.fontName
        font.pixelSize: Math.max(1, root.fontPixels)
        font.weight: root.m.fontWeight
        font.italic: root.m.italic
        font.underline: root.m.underline
        font.strikeout: root.m.lineThrough
        font.letterSpacing: root.m.letterSpacing * root.m.designWidth
        lineHeightMode: Text.FixedHeight
        lineHeight: root.fontPixels * 1.2 + root.lineGap
        horizontalAlignment: root.m.alignment === "left" ? Text.AlignLeft
                           : root.m.alignment === "right" ? Text.AlignRight : Text.AlignHCenter
        transform: Scale {
            xScale: root.width / root.designW
            yScale: root.height / root.designH
        }
    }
}
