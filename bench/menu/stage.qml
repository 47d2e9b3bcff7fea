import QtQuick
import Oblanto.Menu
import Oblanto.MenuModels

// The bench's window: the menu grid of whatever menu it is handed.
Item {
    id: stage
    property MenuListModel menu: null
    Loader {
        anchors.fill: parent
        active: stage.menu !== null
        // qmllint disable unqualified
        sourceComponent: MenuForeground {
            menu: stage.menu
        }
        // qmllint enable unqualified
    }
}
