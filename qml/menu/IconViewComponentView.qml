import QtQuick
import Oblanto.MenuModels

// The "iconview" component: the menu grid over what its configuration lists, made anew with the
// view.
MenuGrid {
    id: view
    objectName: "iconView"
    property IconViewViewModel model: null
    menu: model !== null ? model.menu : null
    Component.onCompleted: if (model !== null) model.rebuildMenu()
}
