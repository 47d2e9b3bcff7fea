import QtQuick
import Oblanto.MenuModels

// The layer over the played content: the open level's menu (the program's cards along the bottom,
// the channel menu over the whole frame) and, while menus are enabled, the menu button as a thin
// strip along the bottom edge.
Item {
    id: overlay
    objectName: "menuOverlay"
    required property MenuOverlayModel model
    // What lies behind, for the frosted backdrops.
    property Item backdrop: null

    Loader {
        objectName: "programMenuLoader"
        anchors.bottom: parent.bottom
        width: overlay.width
        height: MenuLayout.overlayMenuHeight(overlay.height, (overlay.model?.menuSize ?? 1))
        active: overlay.model?.levelKind === "program" && overlay.model?.programMenu != null
        // Built a little per frame, so the film under it keeps its frames.
        asynchronous: true
        // qmllint disable unqualified
        sourceComponent: MenuGrid {
            menu: overlay.model.programMenu
            backdrop: overlay.backdrop
            opaqueBackdrop: true
        }
        // qmllint enable unqualified
    }
    Loader {
        objectName: "channelMenuLoader"
        anchors.fill: parent
        active: overlay.model?.levelKind === "channel" && overlay.model?.channelMenu != null
        asynchronous: true
        // qmllint disable unqualified
        sourceComponent: ChannelMenuView {
            channelMenu: overlay.model.channelMenu
            menuSize: (overlay.model?.menuSize ?? 1)
            // The player's views prefer the dark scheme.
            darkScheme: true
        }
        // qmllint enable unqualified
    }
    MenuButton {
        anchors.bottom: parent.bottom
        width: overlay.width
        height: MenuLayout.overlayButtonHeight(overlay.height)
        visible: overlay.model?.enabled ?? false
        onPressed: if (overlay.model) overlay.model.menuButtonPressed()
    }
}
