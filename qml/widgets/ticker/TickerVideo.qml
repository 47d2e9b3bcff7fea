import QtQuick
import QtMultimedia

// A ticker item's video: the whole picture, letterboxed, always without sound, playing from the
// moment it is shown.
Item {
    id: root
    property url source

    MediaPlayer {
        id: player
        source: root.source
        videoOutput: output
        audioOutput: AudioOutput {
            muted: true
            volume: 0
        }
    }
    VideoOutput {
        id: output
        anchors.fill: parent
        fillMode: VideoOutput.PreserveAspectFit
    }
    Component.onCompleted: player.play()
}
