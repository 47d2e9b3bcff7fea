import QtQuick
import QtMultimedia
import Oblanto.Menu
import Oblanto.MenuModels

// The open bench's window: a film playing over the whole window, and along the bottom either the
// programme's menu grid (its backdrop drawn from the film) or the reference, a bare ListView of
// the same pictures fading in.
Item {
    id: stage
    required property url film
    required property var pictures
    property MenuListModel menu: null
    property bool reference: false
    readonly property real menuHeight: MenuLayout.overlayMenuHeight(height, 1)

    Video {
        id: video
        anchors.fill: parent
        source: stage.film
        loops: MediaPlayer.Infinite
        muted: true
        fillMode: VideoOutput.PreserveAspectCrop
        Component.onCompleted: play()
    }
    Loader {
        anchors.bottom: parent.bottom
        width: stage.width
        height: stage.menuHeight
        active: stage.menu !== null
        asynchronous: true  // as the player's overlay builds it
        // qmllint disable unqualified
        sourceComponent: MenuGrid {
            menu: stage.menu
            backdrop: video
            opaqueBackdrop: true  // as the overlay draws it
        }
        // qmllint enable unqualified
    }
    Loader {
        anchors.bottom: parent.bottom
        width: stage.width
        height: stage.menuHeight
        active: stage.reference
        // qmllint disable unqualified
        sourceComponent: ListView {
            id: bare
            orientation: ListView.Horizontal
            spacing: 40
            model: stage.pictures
            opacity: 0
            NumberAnimation on opacity { from: 0; to: 1; duration: 250 }
            delegate: Image {
                required property string modelData
                height: bare.height
                width: height * 16 / 9
                source: modelData
                asynchronous: true
                cache: false
                fillMode: Image.PreserveAspectFit
                sourceSize.height: height
            }
        }
        // qmllint enable unqualified
    }
}
