import QtQuick
import Oblanto.MenuModels
import Oblanto.Components

// One entry of a menu grid: its picture (the name on white while it loads or when it cannot) and,
// when the menu shows them, the name under it.
Item {
    id: card
    property string name
    property url iconUrl
    property bool labelVisible: true
    readonly property var m: MenuLayout.card(height)

    Item {
        id: pictureArea
        width: parent.width
        height: card.m.pictureHeight

        // Loaded off the main thread and never cached: a card coming back loads again. Drawn only
        // through the card's face below.
        Image {
            id: picture
            objectName: "posterPicture"
            anchors.fill: parent
            visible: false
            // Asked for once the size it is decoded at follows the card's: asked before, the
            // picture was decoded for a height of one point and then again.
            source: sourceSize.height > 1 ? card.iconUrl : ""
            asynchronous: true
            cache: false
            fillMode: Image.PreserveAspectFit
            sourceSize.height: Math.max(1, height)
        }
        // The card's rounded face over its shadow, drawn straight from the picture's texture by
        // one shader that every card shares; white while the picture loads and when it cannot be
        // read. A mask and a glow per card drew each card through layers and passes of their own,
        // which held the menu's frames as it opened.
        ShaderEffect {
            objectName: "cardFace"
            anchors.fill: parent
            anchors.margins: -spread
            readonly property Item source: picture
            readonly property size frame: Qt.size(pictureArea.width, pictureArea.height)
            readonly property real spread: card.m.shadowRadius
            readonly property real radius: card.m.cornerRadius
            readonly property real ready: picture.status === Image.Ready ? 1 : 0
            readonly property rect painted: Qt.rect((frame.width - picture.paintedWidth) / 2,
                                                    (frame.height - picture.paintedHeight) / 2,
                                                    picture.paintedWidth, picture.paintedHeight)
            vertexShader: "qrc:/Oblanto/Menu/shaders/card_face.vert.qsb"
            fragmentShader: "qrc:/Oblanto/Menu/shaders/card_face.frag.qsb"
        }
        // The name on the white face while the picture loads, and when it cannot be read.
        PlainText {
            anchors.fill: parent
            visible: picture.status !== Image.Ready
            text: card.name
            color: "black"
            font.pixelSize: Math.max(1, card.m.nameFontSize)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            elide: Text.ElideRight
        }
    }
    PlainText {
        objectName: "posterLabel"
        visible: card.labelVisible
        y: pictureArea.height + card.m.spacing
        width: parent.width
        height: card.m.labelHeight
        text: card.name
        color: Qt.rgba(105 / 255, 105 / 255, 105 / 255, 1)
        font.pixelSize: Math.max(1, height)
        font.weight: Font.Medium
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}
