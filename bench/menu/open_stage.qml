import QtQuick
import QtMultimedia
import Oblanto.Menu
import Oblanto.MenuModels

// The open bench's window: a film playing over the whole window, and along the bottom either the
// programme's menu grid (its backdrop drawn from the film) or the reference, a bare ListView of
// the same pictures fading in. A one-point item turns all the time, so the window draws every
// frame the display shows on both sides: a gap is a frame that came late, not the film's own
// 25 frames a second.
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
    Rectangle {
        width: 1
        height: 1
        color: "black"
        z: 10
        RotationAnimation on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite }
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
                objectName: "posterPicture"  // as the menu's cards, for the bench to find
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
