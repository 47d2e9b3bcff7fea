import QtQuick
import Oblanto.ComponentModels
import Oblanto.MediaModels
import Oblanto.Components

// The "Now Playing" panel of a sound stream: the stream's artwork cut to a square (the white
// glyph on it) or the glyph alone, beside it the caption and the title on air; on a light
// frosted pane with rounded corners. Sizes are fractions of the panel's width and height.
Item {
    id: panel
    required property AudioStreamViewModel model
    property color textColor: "#5D5D5D"
    property Item backdrop: null
    property rect backdropRect: Qt.rect(0, 0, width, height)
    readonly property bool hasArtwork: panel.model !== null && panel.model.hasImage
    anchors.fill: parent

    NowPlayingPane {
        backdrop: panel.backdrop
        backdropRect: panel.backdropRect

        Item {
            objectName: "streamRowBox"
            width: panel.width * 0.9
            height: panel.height * 0.8
            anchors.centerIn: parent

            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: panel.width * 0.02

                Item {
                    id: square
                    objectName: "streamPicture"
                    anchors.verticalCenter: parent.verticalCenter
                    width: panel.height * 0.7
                    height: panel.height * 0.7
                    clip: true
                    ArtworkPicture {
                        id: artwork
                        objectName: "streamArtwork"
                        anchors.fill: parent
                        crop: true
                        visible: panel.hasArtwork
                        // The artwork is a QImage, a type QML passes on but does not declare.
                        // qmllint disable
                        Binding on image {
                            when: panel.model !== null
                            value: panel.model ? panel.model.imageResult : null
                        }
                        // qmllint enable
                    }
                    NowPlayingGlyph {
                        objectName: "streamGlyph"
                        anchors.centerIn: parent
                        text: "\n\uE734\n"
                        color: panel.textColor
                        overArtwork: panel.hasArtwork
                        size: Math.max(1, panel.height * 0.5)
                    }
                }
                Column {
                    objectName: "streamTextBox"
                    anchors.verticalCenter: parent.verticalCenter
                    width: panel.width * 0.7
                    Text {
                        text: qsTr("Now Playing")
                        color: panel.textColor
                        font.pixelSize: Math.max(1, panel.height * 0.26)
                        font.weight: Font.Medium
                    }
                    PlainText {
                        objectName: "streamTitle"
                        width: parent.width
                        text: panel.model ? panel.model.filetitle : ""
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        color: panel.textColor
                        font.pixelSize: Math.max(1, panel.height * 0.16)
                        font.weight: Font.Medium
                    }
                }
            }
        }
    }
}
