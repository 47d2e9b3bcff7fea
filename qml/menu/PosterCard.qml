import QtQuick
import Qt5Compat.GraphicalEffects
import Oblanto.MenuModels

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

        // The shadow of the rounded card, drawn from its shape alone. A blurred copy of the card
        // would build its blur's shaders on the main thread for every card as the menu opens.
        RectangularGlow {
            anchors.fill: parent
            glowRadius: card.m.shadowRadius
            cornerRadius: card.m.cornerRadius + glowRadius
            color: Qt.rgba(0, 0, 0, 0.15)
        }
        // While the picture loads, and when it cannot be read: the name on white, the corners
        // rounded by the rectangle itself.
        Rectangle {
            anchors.fill: parent
            radius: card.m.cornerRadius
            color: "white"
            visible: picture.status !== Image.Ready
            Text {
                anchors.fill: parent
                text: card.name
                color: "black"
                font.pixelSize: Math.max(1, card.m.nameFontSize)
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.Wrap
                elide: Text.ElideRight
            }
        }
        Item {
            id: framed
            anchors.fill: parent
            visible: false
            // Loaded off the main thread and never cached: a card coming back loads again.
            Image {
                id: picture
                objectName: "posterPicture"
                anchors.fill: parent
                source: card.iconUrl
                asynchronous: true
                cache: false
                fillMode: Image.PreserveAspectFit
                sourceSize.height: Math.max(1, height)
            }
        }
        Rectangle {
            id: mask
            anchors.fill: parent
            radius: card.m.cornerRadius
            visible: false
        }
        // The picture with its corners rounded, made once it has come: the masks of all the cards
        // at once, each drawn through layers of its own, held the menu's first frame.
        Loader {
            anchors.fill: parent
            active: picture.status === Image.Ready
            // qmllint disable unqualified
            sourceComponent: OpacityMask {
                source: framed
                maskSource: mask
            }
            // qmllint enable unqualified
        }
    }
    Text {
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
