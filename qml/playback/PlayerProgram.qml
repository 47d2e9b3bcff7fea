import QtQuick
import Oblanto.Playback

// The three timelines of the playing program, from back to front: background, main and
// foreground, each drawn by its layer of the controller's current state.
Item {
    id: program
    // The controller's CurrentState; none draws nothing.
    property CurrentState playback: null

    PlayerTimeline {
        objectName: "backgroundTimeline"
        anchors.fill: parent
        slideState: program.playback ? program.playback.backgroundSlide : null
    }
    PlayerTimeline {
        objectName: "mainTimeline"
        anchors.fill: parent
        slideState: program.playback ? program.playback.mainSlide : null
    }
    PlayerTimeline {
        objectName: "foregroundTimeline"
        anchors.fill: parent
        slideState: program.playback ? program.playback.foregroundSlide : null
    }

    // The effects' first drawing, once the first slide is in rather than before its first frame.
    EffectWarmup {
        id: warmup
        z: -1
    }
    Timer {
        interval: 2000
        running: true
        onTriggered: warmup.running = true
    }
}
