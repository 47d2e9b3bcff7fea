import QtQuick
import Oblanto.ComponentModels

// The "Now Playing" panel of a sound: the speaker glyph while it plays (the paused glyph
// otherwise), beside it the caption and the title, on a light frosted pane with rounded corners.
Item {
    id: panel
    required property AudioViewModel model
    property color textColor: "#5D5D5D"
    anchors.fill: parent

    Rectangle {
        id: pane
        anchors.fill: parent
        radius: 7.5
        color: "transparent"
        clip: true

        Blur {
            anchors.fill: parent
            style: "light"
        }
        Rectangle {
            anchors.fill: parent
            radius: pane.radius
            color: Qt.rgba(1, 1, 1, 0.3)
        }

        Row {
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 8
            spacing: 8

            Text {
                objectName: "audioGlyph"
                anchors.verticalCenter: parent.verticalCenter
                text: panel.model && panel.model.isPlaying ? "\n\uE734\n" : "\uE718"
                color: panel.textColor
                font.family: "Tarvish"
                font.pixelSize: Math.max(1, panel.height * 0.5)
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    text: qsTr("Now Playing")
                    color: panel.textColor
                    font.pixelSize: Math.max(1, panel.height * 0.26)
                    font.weight: Font.Medium
                }
                Text {
                    objectName: "audioTitle"
                    text: panel.model ? panel.model.title : ""
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    width: Math.max(0, pane.width - x - panel.height)
                    color: panel.textColor
                    font.pixelSize: Math.max(1, panel.height * 0.16)
                    font.weight: Font.Medium
                }
            }
        }
    }
}
