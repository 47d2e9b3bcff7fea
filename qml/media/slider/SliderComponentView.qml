import QtQuick
import Oblanto.ComponentModels
import Oblanto.MediaModels

// A slider: a bar filling from the bottom up (vertical) or from the left (horizontal).
Item {
    id: view
    required property SliderComponentViewModel model
    readonly property bool live: model !== null

    Loader {
        anchors.fill: parent
        sourceComponent: !view.live ? null : view.model.vertical ? verticalBar : horizontalBar
    }
    // qmllint disable unqualified
    Component {
        id: verticalBar
        VerticalSlider { model: view.model }
    }
    Component {
        id: horizontalBar
        HorizontalSlider { model: view.model }
    }
    // qmllint enable unqualified
}
