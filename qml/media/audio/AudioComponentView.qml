import QtQuick
import Oblanto.ComponentModels
import Oblanto.MediaModels
import Oblanto.Components

// The "Now Playing" panel of a sound: the file's artwork (the white glyph on it) or the glyph
// alone, the speaker while it plays and the pause bars otherwise; beside it the caption and the
// title; on a light frosted pane with rounded corners. Sizes are fractions of the panel's height.
Item {
    id: panel
    required property AudioViewModel model
    property color textColor: "#5D5D5D"
    property Item backdrop: null
    property rect backdropRect: Qt.rect(0, 0, width, height)
    readonly property bool playing: panel.model !== null && panel.model.isPlaying
    readonly property bool hasArtwork: panel.model !== null && panel.model.hasImage
    // The padding and spacing of a row of the platform's panels.
    readonly property real padding: 16
    readonly property real spacing: 8
    anchors.fill: parent

    NowPlayingPane {
        backdrop: panel.backdrop
        backdropRect: panel.backdropRect

        Row {
            id: row
            x: panel.padding
            y: panel.padding
            height: Math.max(0, panel.height - 2 * panel.padding)
            spacing: panel.spacing

            Item {
                id: picture
                objectName: "audioPicture"
                anchors.verticalCenter: parent.verticalCenter
                height: row.height
                width: panel.hasArtwork ? Math.min(row.height * artwork.aspect, row.height * 4)
                                        : glyph.implicitWidth
                ArtworkPicture {
                    id: artwork
                    objectName: "audioArtwork"
                    anchors.fill: parent
                    visible: panel.hasArtwork
                    // The artwork is a QImage, a type QML passes on but does not declare.
                    // qmllint disable
                    Binding on image {
                        when: panel.model !== null
                        value: panel.model ? panel.model.image : null
                    }
                    // qmllint enable
                }
                NowPlayingGlyph {
                    id: glyph
                    objectName: "audioGlyph"
                    anchors.centerIn: parent
                    text: panel.playing ? "\n\uE734\n" : "\uE718"
                    color: panel.textColor
                    overArtwork: panel.hasArtwork
                    size: Math.max(1, panel.height * 0.5)
                }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: panel.spacing
                Text {
                    text: qsTr("Now Playing")
                    color: panel.textColor
                    font.pixelSize: Math.max(1, panel.height * 0.26)
                    font.weight: Font.Medium
                }
                PlainText {
                    objectName: "audioTitle"
                    text: panel.model ? panel.model.title : ""
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    width: Math.max(0, panel.width - panel.padding - picture.width - row.spacing - panel.padding)
                    color: panel.textColor
                    font.pixelSize: Math.max(1, panel.height * 0.16)
                    font.weight: Font.Medium
                }
            }
        }
    }
}
