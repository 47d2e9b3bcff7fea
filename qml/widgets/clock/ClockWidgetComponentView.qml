import QtQuick
import Oblanto.ComponentModels
import Oblanto.WidgetModels

// The clock component: the face its style picks, filling the component. The style is read once.
Item {
    id: root
    required property ClockWidgetViewModel model
    anchors.fill: parent
    readonly property int appearance: model !== null ? model.appearance : 1
    readonly property bool digital: model !== null && model.digital

    Loader {
        anchors.fill: parent
        sourceComponent: root.model === null ? null
                       : root.digital ? digitalClock
                       : root.appearance === 2 ? style2
                       : root.appearance === 3 ? style3
                       : root.appearance === 8 ? style8
                       : root.appearance === 9 ? style9 : style1
    }

    // qmllint disable unqualified
    Component {
        id: style1
        ClockWidgetStyle1 { model: root.model }
    }
    Component {
        id: style2
        ClockWidgetStyle2 { model: root.model }
    }
    Component {
        id: style3
        ClockWidgetStyle3 { model: root.model }
    }
    Component {
        id: style8
        ClockWidgetStyle8 { model: root.model }
    }
    Component {
        id: style9
        ClockWidgetStyle9 { model: root.model }
    }
    Component {
        id: digitalClock
        DigitalClock {
            model: root.model
            date: root.model !== null && root.model.withDate
            textColour: root.model !== null && root.model.blackText ? "black" : "white"
        }
    }
    // qmllint enable unqualified
}
