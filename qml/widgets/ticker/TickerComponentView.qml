import QtQuick
import Oblanto.ComponentModels
import Oblanto.WidgetModels

// The ticker: nothing while its feed is read or when it holds no items, else the items one after
// another.
Item {
    id: root
    required property TickerViewModel model
    anchors.fill: parent

    Loader {
        anchors.fill: parent
        active: root.model !== null && !root.model.parsing && root.model.container.count > 0
        sourceComponent: animated
    }

    // qmllint disable unqualified
    Component {
        id: animated
        AnimatedTicker { model: root.model }
    }
    // qmllint enable unqualified
}
