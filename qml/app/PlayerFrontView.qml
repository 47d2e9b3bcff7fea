import QtQuick
import QtQuick.Window
import Oblanto.App
import Oblanto.Playback
import Oblanto.PlaybackViews
import Oblanto.MenuModels

// The front layer of the player, above the played content and the menu overlay: the info bar
// while the front states show it, the hand-over remote while no menu level is open, the
// remote's settings panel, and the screen's number; all over the part of the content area that
// the window shows. It has no background and no behaviour of its own besides the settings
// panel's drag.
Item {
    id: front
    property PlayerFrontViewModel model: null
    property FrontViewStates frontStates: null
    property PlayerDisplay display: null
    // What lies behind the info bar's material.
    property Item backdrop: null
    // The hand-over remote and its settings panel are views of their own, given to the front view
    // with the flags that show them; without them their slots stay empty.
    property Component flingoRemote: null
    property bool flingoRemoteEnabled: false
    property Component flingoSettings: null
    property bool flingoSettingsEnabled: false

    // The visible part as a frame in the content area's coordinates, or nothing in full screen.
    readonly property var area: model !== null && display !== null
                                ? model.visibleArea(width, height, display.fullscreen, Window.width, Window.height,
                                                    display.rotation, Screen.devicePixelRatio, display.originX,
                                                    display.originY)
                                : undefined

    // A drag of the settings panel has ended, dy points downwards.
    function settingsDragEnded(dy) {
        const outcome = front.model !== null ? front.model.settingsPanelDragEnded(dy) : ""
        // Downwards it re-assigns a flag that is already true: the panel is there only then.
        if (outcome === "show") front.flingoSettingsEnabled = true
        else if (outcome === "hide") front.flingoSettingsEnabled = false
    }

    Item {
        id: layers
        objectName: "frontViewArea"
        x: front.area ? front.area.x : 0
        y: front.area ? front.area.y : 0
        width: front.area ? front.area.width : front.width
        height: front.area ? front.area.height : front.height

        // The bar's view is loaded by its file while the bar is shown, not compiled with this view
        // on the way to the first frame.
        Loader {
            id: infobarLayer
            objectName: "infobarLayer"
            anchors.fill: parent
            readonly property bool shown: front.model !== null && front.frontStates !== null
                                          && front.frontStates.infobarVisible
            onShownChanged: show()
            Component.onCompleted: show()
            function show() {
                if (!shown) {
                    source = ""
                } else if (status === Loader.Null) {
                    setSource("qrc:/Oblanto/Menu/InfobarView.qml", {
                        "model": Qt.binding(() => front.model.infobar),
                        "backdrop": Qt.binding(() => front.backdrop)
                    })
                }
            }
        }

        Loader {
            objectName: "flingoRemoteSlot"
            anchors.fill: parent
            active: front.flingoRemote !== null && front.flingoRemoteEnabled && front.model !== null
                    && !front.model.menuOpen
            sourceComponent: front.flingoRemote
        }

        Loader {
            id: settingsSlot
            objectName: "flingoSettingsSlot"
            readonly property bool wanted: front.flingoSettings !== null && front.flingoSettingsEnabled
            // The panel fades in when it comes and out when it goes, and is made only meanwhile;
            // while it fades out it takes no more touches.
            active: wanted || opacity > 0
            enabled: wanted
            opacity: wanted ? 1 : 0
            Behavior on opacity {
                NumberAnimation {
                    duration: 350
                    easing.type: Easing.InOutQuad
                }
            }
            sourceComponent: front.flingoSettings
            // The panel lies over its own frosted backdrop, which fills the area.
            anchors.fill: parent
            // The drag acts only when it ends, on the whole panel and what it holds.
            DragHandler {
                objectName: "flingoSettingsDrag"
                target: null
                enabled: settingsSlot.status === Loader.Ready && settingsSlot.wanted
                dragThreshold: 10
                onActiveChanged: {
                    if (!active) front.settingsDragEnded(centroid.position.y - centroid.pressPosition.y)
                }
            }
        }

        IdentificationView {
            anchors.fill: parent
            states: front.frontStates
        }
    }
}
