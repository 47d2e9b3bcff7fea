import QtQuick

// Draws, once and where it cannot be seen (one point, at almost no opacity), what the slides'
// effects and transitions draw with: blurs, shadows, masks, colour filters, layers and text. The
// graphics driver compiles each kind the first time it is drawn, which takes frames; done once
// here, soon after the start, no slide change pays for it.
Item {
    id: warmup
    // Set to draw for a few frames; it then lets everything go.
    property bool running: false
    width: 1
    height: 1
    clip: true
    enabled: false
    opacity: 0.002

    Timer {
        interval: 500
        running: warmup.running
        onTriggered: warmup.running = false
    }

    // The scene is loaded by its file when the warm-up runs, a little per frame: the effects' views
    // are compiled then, off the main thread, not with the root view on the way to the first frame.
    Loader {
        active: warmup.running
        asynchronous: true
        source: "qrc:/Oblanto/PlaybackViews/EffectWarmupScene.qml"
    }
}
