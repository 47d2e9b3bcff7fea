import QtQuick
import Oblanto.ComponentModels
import Oblanto.MediaModels

// The group a playlist component plays, drawn by the player's own program view over the nested
// controller's state; nothing while the last attempt to play failed.
Item {
    id: view
    required property PlaylistViewModel model
    readonly property bool playing: model !== null && model.succesfullPlay && model.internalState !== null

    // The program view lives in the playback views' module, which imports this one: it is loaded
    // by its place in the resources.
    Loader {
        id: program
        objectName: "playlistProgram"
        anchors.fill: parent
        active: view.playing
        source: "qrc:/Oblanto/PlaybackViews/PlayerProgram.qml"
    }
    Binding {
        target: program.item
        property: "playback"
        value: view.model ? view.model.internalState : null
        when: program.status === Loader.Ready
    }
}
