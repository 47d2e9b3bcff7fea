import QtQuick
import Oblanto.MenuModels

// The whole menu: the headline and cards over the menu's backdrop.
Item {
    id: grid
    objectName: "menuGrid"
    required property MenuListModel menu
    property Item backdrop: null

    MenuBackground {
        anchors.fill: parent
        menu: grid.menu
        backdrop: grid.backdrop
    }
    MenuForeground {
        anchors.fill: parent
        menu: grid.menu
    }
}
