import QtQuick
// The file is loaded by its URL, which does not bring its own module's C++ types with it.
import Oblanto.App
import Oblanto.Playback
import Oblanto.PlaybackViews
import Oblanto.Input
import Oblanto.InputViews
import Oblanto.MenuModels
import Oblanto.ComponentModels
import Oblanto.GroupViews
import Oblanto.GroupModels

// The root view of the player: the content, sized, placed and rotated by the display settings of
// the first display and filtered by the colour settings. The black behind it is the window's own
// colour: a black rectangle here would be drawn over the whole screen again in every frame.
Item {
    id: player
    required property PlayerDisplay display
    // The playback controller's current state: the layers its slides play on.
    property CurrentState playback: null
    // The root view's own state: the rotation set through the local API, added to the display
    // rotation.
    property PlayerState playerState: null
    property real extraRotation: playerState ? playerState.rotation : 0
    Behavior on extraRotation {
        NumberAnimation {
            duration: 250
            easing.type: Easing.Linear
        }
    }
    // The notification set through the local API, drawn above the content.
    property PlayerNotification notification: null
    // The overlays above the content and the menu: the info bar and the screen's number.
    property FrontViewStates frontStates: null
    property PlayerFrontViewModel front: null
    // The on-screen menu over the content: the open level's menu and the menu button.
    property MenuOverlayModel menu: null
    // The touch overlay's model: TUIO cursors drawn over the content.
    property TUIOViewModel touch: null
    // What other players handed to this screen, shown above the program.
    property FlingoViewModel flingos: null
    // A controller's hand-over: the hub (its item lists and selection, the switches of the remote
    // and of its settings panel), the remote's drawing and actions, the screen list, the alert.
    property var flingoHub: null
    property DrawingRemote flingoDrawing: null
    property RemoteActions flingoActions: null
    property ScreenListModel flingoScreenList: null
    property AlertController flingoAlert: null

    Item {
        id: frame
        objectName: "playerFrame"
        // The origin is given in pixels, as the size is.
        x: player.display.fullscreen ? 0 : player.display.originX / Screen.devicePixelRatio
        y: player.display.fullscreen ? 0 : player.display.originY / Screen.devicePixelRatio
        width: player.display.fullscreen || player.display.width < 0 ? player.width
                                                                     : player.display.width / Screen.devicePixelRatio
        height: player.display.fullscreen || player.display.height < 0 ? player.height
                                                                       : player.display.height / Screen.devicePixelRatio
        rotation: player.display.rotation + player.extraRotation
        clip: true

        // The background answers a drag of at least 100 points with a swipe of the controller.
        MouseArea {
            objectName: "playerBackground"
            anchors.fill: parent
            property point start
            onPressed: (mouse) => start = Qt.point(mouse.x, mouse.y)
            onReleased: (mouse) => {
                const dx = mouse.x - start.x
                const dy = mouse.y - start.y
                if (player.playback !== null && Math.sqrt(dx * dx + dy * dy) >= 100) player.playback.swipe(dx, dy)
            }
        }

        Item {
            id: content
            objectName: "playerContent"
            anchors.fill: parent
            // Drawn only through the filters while one of them is not neutral.
            visible: !player.display.filtered

            PlayerProgram {
                id: program
                anchors.fill: parent
                visible: !sky.visible
                playback: player.playback
            }

            // A finished load found no playlist: the starry sky with a small white dot at its
            // centre. Black before the first load has finished.
            Image {
                id: sky
                objectName: "starrySky"
                anchors.fill: parent
                visible: player.playback !== null && player.playback.contentLoaded && player.playback.playlistCount === 0
                source: visible ? "qrc:/Oblanto/App/Sternenhimmel.png" : ""
                // Decoded off the main thread: a frame need not wait for a full-screen picture.
                asynchronous: true
                fillMode: Image.Stretch
                Rectangle {
                    anchors.centerIn: parent
                    width: 12
                    height: 12
                    radius: 6
                    color: "white"
                }
            }

            FlingoLayer {
                anchors.fill: parent
                model: player.flingos
                backdrop: program
            }
        }

        // The colour filters draw the content through textures of its whole area, which costs
        // every frame: their view is loaded by its file while one of them is not neutral, and
        // none is on the way to the first frame.
        Loader {
            objectName: "colourFilters"
            anchors.fill: parent
            readonly property bool wanted: player.display.filtered
            onWantedChanged: load()
            Component.onCompleted: load()
            function load() {
                if (wanted) setSource("qrc:/Oblanto/App/ColourFilters.qml", {"display": player.display, "source": content})
                else source = ""
            }
        }

        // The open level's menu and the menu button, over the content. Its view is loaded by its
        // file once menus are first enabled or a menu first opens, and then kept: a player
        // without menus never compiles the menus' views, and none is on the way to the first frame.
        Loader {
            id: menuLayer
            objectName: "menuLayer"
            anchors.fill: parent
            readonly property bool wanted: player.menu !== null
                                           && (player.menu.enabled || player.menu.levelKind !== "")
            onWantedChanged: load()
            Component.onCompleted: load()
            function load() {
                if (!wanted || status !== Loader.Null) return
                setSource("qrc:/Oblanto/Menu/MenuOverlay.qml", {"model": player.menu, "backdrop": content})
            }
        }

        // The front layer over the visible area, outside the colour filters.
        PlayerFrontView {
            objectName: "playerFrontView"
            anchors.fill: parent
            model: player.front
            frontStates: player.frontStates
            display: player.display
            backdrop: content
            flingoRemote: player.flingoHub !== null && player.flingoDrawing !== null && player.flingoActions !== null
                          ? remoteView : null
            flingoRemoteEnabled: player.flingoHub !== null && player.flingoHub.enableFlingoRemote
            flingoSettings: player.flingoScreenList !== null ? settingsView : null
            // The panel's own drag changes the hub's switch, which shows the panel.
            onFlingoSettingsEnabledChanged: if (player.flingoHub !== null
                                                    && player.flingoHub.flingoSettingsEnabled !== flingoSettingsEnabled)
                                                player.flingoHub.flingoSettingsEnabled = flingoSettingsEnabled
            Binding on flingoSettingsEnabled {
                when: player.flingoHub !== null
                value: player.flingoHub !== null && player.flingoHub.flingoSettingsEnabled
            }
            // The remote and its panel are loaded by their files when first shown, not compiled
            // with this view on the way to the first frame.
            // qmllint disable unqualified
            Component {
                id: remoteView
                Loader {
                    Component.onCompleted: setSource("qrc:/Oblanto/GroupViews/FlingoRemote.qml", {
                        "remote": Qt.binding(() => player.flingoDrawing),
                        "actions": Qt.binding(() => player.flingoActions),
                        "components": Qt.binding(() => player.flingoHub.flingoedComponents),
                        "lineComponents": Qt.binding(() => player.flingoHub.flingoedLineComponents),
                        "selected": Qt.binding(() => player.flingoHub.selectedFlingo),
                        "backdrop": content
                    })
                }
            }
            Component {
                id: settingsView
                Loader {
                    Component.onCompleted: setSource("qrc:/Oblanto/GroupViews/FlingoRemoteSettings.qml", {
                        "screens": Qt.binding(() => player.flingoScreenList),
                        "backdrop": content
                    })
                }
            }
            // qmllint enable unqualified
        }

        // The live TUIO cursors, over everything in the visible area.
        TouchOverlay {
            anchors.fill: parent
            model: player.touch
        }
    }

    NotificationOverlay {
        anchors.fill: frame
        rotation: frame.rotation
        notification: player.notification
    }

    // The hand-over's alert, over everything.
    AlertView {
        anchors.fill: frame
        rotation: frame.rotation
        controller: player.flingoAlert
    }
}
