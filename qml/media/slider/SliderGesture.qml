import QtQuick
import Oblanto.ComponentModels
import Oblanto.MediaModels

// The drag of both sliders: the value follows the finger by the distance moved from where the
// touch began, never jumping to the touch point; the end of the touch always sends the value.
MouseArea {
    id: gesture
    required property SliderComponentViewModel model
    property point start
    preventStealing: true
    onPressed: mouse => {
        start = Qt.point(mouse.x, mouse.y)
        if (model) model.touchBegan()
    }
    onPositionChanged: mouse => {
        if (model) model.dragMoved(mouse.x - start.x, mouse.y - start.y, width, height)
    }
    onReleased: if (model) model.touchEnded()
    onCanceled: if (model) model.touchEnded()
}
