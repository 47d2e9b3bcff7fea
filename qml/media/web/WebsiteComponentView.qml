import QtQuick
import Oblanto.ComponentModels
import Oblanto.MediaModels
import Oblanto.Menu

// The web component: the model's one page at its own size, scaled to the component, pushed below
// the menu bar when the content asks for the bar (the bar itself is the menus' view).
Item {
    id: view
    required property WebViewModel model
    readonly property var place: model ? model.layout(width, height) : ({})

    Item {
        id: host
        objectName: "webPageHost"
        width: view.place.pageWidth ?? view.width
        height: view.place.pageHeight ?? view.height
        x: (view.width - width) / 2
        y: (view.height - height) / 2 + (view.place.offsetY ?? 0)
        transform: Scale {
            origin.x: host.width / 2
            origin.y: host.height / 2
            xScale: view.place.scaleX ?? 1
            yScale: view.place.scaleY ?? 1
        }
        Component.onCompleted: if (view.model) view.model.placePage(host, Qt.resolvedUrl("WebPage.qml"))
    }

    Item {
        id: menuBarSlot
        objectName: "webMenuBar"
        visible: view.place.hasBar === true
        x: view.place.barX ?? 0
        y: view.place.barY ?? 0
        width: view.place.barWidth ?? 0
        height: view.place.barHeight ?? 0
        MenuBarView {
            objectName: "webMenuBarView"
            anchors.fill: parent
            visible: menuBarSlot.visible
            model: view.model
            selectedScreen: view.model ? view.model.selectedFlingoScreen : null
        }
    }
}
