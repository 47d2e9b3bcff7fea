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

        Item {
            id: framed
            anchors.fill: parent
            visible: false
            Rectangle {
                anchors.fill: parent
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
        OpacityMask {
            id: clipped
            anchors.fill: parent
            source: framed
            maskSource: mask
            visible: false
        }
        DropShadow {
            anchors.fill: parent
            source: clipped
            color: Qt.rgba(0, 0, 0, 0.15)
            radius: card.m.shadowRadius
            samples: Math.min(32, 1 + 2 * Math.ceil(radius))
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
