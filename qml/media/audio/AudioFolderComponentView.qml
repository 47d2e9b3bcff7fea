import QtQuick
import Oblanto.ComponentModels
import Oblanto.MediaModels

// A sound folder shows the panel of the track that plays now; it follows every track change.
Item {
    id: folder
    required property AudioFolderViewModel model
    property Item backdrop: null
    property rect backdropRect: Qt.rect(0, 0, width, height)
    readonly property AudioFolderControl playlistControl: folder.model ? folder.model.playlistControl : null
    anchors.fill: parent

    AudioComponentView {
        objectName: "audioFolderTrack"
        model: folder.playlistControl ? folder.playlistControl.model : null
        textColor: "#5D5D5D"
        backdrop: folder.backdrop
        backdropRect: folder.backdropRect
    }
}
