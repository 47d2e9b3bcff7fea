import QtQuick
import Oblanto.MenuModels

// The whole menu: the headline and cards over the menu's backdrop.
Item {
    id: grid
    objectName: "menuGrid"
    required property MenuListModel menu
    property Item backdrop: null
    // The frosted backdrop covers what lies below it; for a grid that nothing fades.
    property bool opaqueBackdrop: false

    MenuBackground {
        anchors.fill: parent
        menu: grid.menu
        backdrop: grid.backdrop
        opaque: grid.opaqueBackdrop
    }
    MenuForeground {
        anchors.fill: parent
        menu: grid.menu
    }
}
