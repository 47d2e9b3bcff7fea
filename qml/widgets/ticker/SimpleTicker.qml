import QtQuick
import Qt5Compat.GraphicalEffects
import Oblanto.ComponentModels
import Oblanto.WidgetModels
import Oblanto.Components

// One ticker item in one of four layouts picked by the frame's shape and the content's style:
// wide (picture and title side by side), stacked (picture and title over the text), portrait
// (picture, title and text in a column) and the news layout. Picture and video boxes follow the
// media's shape (16:9 when unknown); an item without media keeps its box, empty, so its texts stand
// where they would beside a picture. Texts shrink until they fit.
Item {
    id: simple
    property TickerViewModel model: null
    property var entry: ({})
    property real spacingFactor: 0.08
    property real cornerFactor: 0.1

    readonly property string layout: model ? model.layoutFor(width, height) : "wide"
    readonly property bool hasMedia: entry.hasMedia === true
    readonly property real aspect: model && model.container ? (model.container.mediaRevision,
                                            model.container.aspectRatio(entry.videoURL || "", entry.imageURL || ""))
                                         : 16 / 9
    readonly property real pad: layout === "brenwick" ? 0 : Math.min(width, height) * spacingFactor
    readonly property real innerW: Math.max(0, width - 2 * pad)
    readonly property real innerH: Math.max(0, height - 2 * pad)
    readonly property real gap: Math.min(innerW, innerH) * spacingFactor
    readonly property string alignment: model ? model.textAlignment(hasMedia) : "center"
    readonly property int horizontal: alignment === "left" ? Text.AlignLeft
                                    : alignment === "right" ? Text.AlignRight : Text.AlignHCenter

    // Inline components see the file's ids only as unqualified names in Qt 6.4's linter.
    // qmllint disable unqualified
    component MediaBlock: Item {
        id: block
        property real radius: 0
        objectName: "tickerMedia"
        clip: true
        layer.enabled: radius > 0 && simple.hasMedia
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: block.width
                height: block.height
                radius: block.radius
            }
        }
        Loader {
            anchors.fill: parent
            sourceComponent: simple.entry.playableVideo === true ? videoMedia
                           : (simple.entry.imageURL || "") !== "" ? pictureMedia : null
        }
    }

    component TextBlock: PlainText {
        property real boxSize: Math.min(width, height)
        font.family: simple.model ? simple.model.fontName : "Arial"
        font.italic: simple.model ? simple.model.italic : false
        font.pixelSize: Math.max(1, boxSize)
        fontSizeMode: Text.Fit
        minimumPixelSize: 1
        wrapMode: Text.WordWrap
        color: simple.model ? simple.model.fontColour : "black"
        horizontalAlignment: simple.horizontal
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    // qmllint enable unqualified

    // Portrait: picture, title and text in a column.
    Column {
        objectName: "tickerPortrait"
        visible: simple.layout === "portrait"
        x: simple.pad
        y: simple.pad
        width: simple.innerW
        spacing: simple.gap
        readonly property real mediaH: simple.innerW / simple.aspect
        MediaBlock {
            width: simple.innerW
            height: parent.mediaH
            radius: parent.mediaH * simple.cornerFactor
        }
        TextBlock {
            objectName: "tickerTitle"
            width: simple.innerW
            height: parent.mediaH * 0.2
            text: simple.entry.title || ""
            font.bold: true
        }
        TextBlock {
            objectName: "tickerText"
            width: simple.innerW
            height: Math.max(0, simple.innerH - parent.mediaH * 1.2 - 2 * simple.gap)
            text: simple.entry.text || ""
            font.bold: simple.model ? simple.model.bold : false
        }
    }

    // Stacked: picture and title in a row over the text.
    Column {
        id: stacked
        objectName: "tickerStacked"
        visible: simple.layout === "stacked"
        x: simple.pad
        y: simple.pad
        width: simple.innerW
        spacing: simple.gap
        readonly property real rowH: simple.innerH * 0.4
        readonly property real mediaW: simple.aspect * rowH
        Row {
            height: parent.rowH
            spacing: simple.gap
            MediaBlock {
                width: stacked.mediaW
                height: parent.height
                radius: parent.height * simple.cornerFactor
            }
            TextBlock {
                objectName: "tickerTitle"
                width: Math.max(0, simple.innerW - stacked.mediaW - parent.spacing)
                height: parent.height
                text: simple.entry.title || ""
                font.bold: true
            }
        }
        TextBlock {
            objectName: "tickerText"
            width: simple.innerW
            height: Math.max(0, simple.innerH - parent.rowH - simple.gap)
            text: simple.entry.text || ""
            font.bold: simple.model ? simple.model.bold : false
        }
    }

    // Wide: picture and title side by side; the text is not shown.
    Row {
        objectName: "tickerWide"
        visible: simple.layout === "wide"
        x: simple.pad
        y: simple.pad
        height: simple.innerH
        spacing: simple.gap
        readonly property real mediaW: simple.aspect * simple.innerH
        MediaBlock {
            width: parent.mediaW
            height: simple.innerH
            radius: simple.innerH * simple.cornerFactor
        }
        TextBlock {
            objectName: "tickerTitle"
            width: Math.max(0, simple.innerW - parent.mediaW - parent.spacing)
            height: simple.innerH
            text: simple.entry.title || ""
            font.bold: true
        }
    }

    // The news layout: below the top 85/288, the picture beside title and text.
    Row {
        objectName: "tickerBrenwick"
        visible: simple.layout === "brenwick"
        readonly property real mediaH: simple.height * 0.42
        readonly property real mediaW: simple.aspect * mediaH
        readonly property real textW: Math.max(0, simple.width - mediaW - spacing)
        anchors.horizontalCenter: parent.horizontalCenter
        y: simple.height * 85 / 288
        width: Math.min(simple.width, mediaW + spacing + textW)
        spacing: simple.width * 7 / 256
        MediaBlock {
            width: parent.mediaW
            height: parent.mediaH
        }
        Column {
            width: parent.textW
            spacing: simple.height * 5 / 144
            PlainText {
                objectName: "tickerTitle"
                width: parent.width
                text: simple.entry.title || ""
                font.family: simple.model ? simple.model.fontName : "Arial"
                font.pixelSize: Math.max(1, simple.height * 63 / 1080)
                font.bold: true
                font.italic: simple.model ? simple.model.italic : false
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: Math.max(1, font.pixelSize * 0.8)
                wrapMode: Text.WordWrap
                color: simple.model ? simple.model.fontColour : "black"
                horizontalAlignment: Text.AlignLeft
            }
            PlainText {
                objectName: "tickerText"
                width: parent.width
                text: simple.entry.text || ""
                font.family: simple.model ? simple.model.fontName : "Arial"
                font.pixelSize: Math.max(1, simple.height * 46 / 1080)
                font.bold: simple.model ? simple.model.bold : false
                font.italic: simple.model ? simple.model.italic : false
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: Math.max(1, font.pixelSize * 0.8)
                wrapMode: Text.WordWrap
                color: simple.model ? simple.model.fontColour : "black"
                horizontalAlignment: Text.AlignLeft
            }
        }
    }

    // qmllint disable unqualified
    Component {
        id: pictureMedia
        Image {
            source: simple.entry.imageURL || ""
            sourceSize.width: width
            sourceSize.height: height
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            cache: true
        }
    }
    Component {
        id: videoMedia
        TickerVideo { source: simple.entry.videoURL }
    }
    // qmllint enable unqualified
}
