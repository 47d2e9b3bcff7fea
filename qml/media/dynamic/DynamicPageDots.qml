pragma ComponentBehavior: Bound
import QtQuick
import Oblanto.ComponentModels
import Oblanto.MediaModels

// Where the shown element is in the list: one dot per element, the shown one white, on a
// half-transparent black pane centred at 90 % of the frame's height. Nothing for fewer than two.
Item {
    id: dots
    property DynamicComponentViewModel model: null
    readonly property int count: model ? model.elementCount : 0
    readonly property int shown: model ? model.index : -1
    // Named in the binding so that it is worked out again when the list changes: the call alone
    // depends only on the width, and the list is still empty when the view is made.
    readonly property real size: model && count >= 2 ? model.dotSize(width) : 0
    readonly property real pad: 0.05 * Math.min(width, height)

    Rectangle {
        objectName: "dotsPane"
        visible: dots.count >= 2
        width: row.width + 2 * dots.pad
        height: row.height + 2 * dots.pad
        x: 0.5 * dots.width - width / 2
        y: 0.9 * dots.height - height / 2
        radius: 10
        color: Qt.rgba(0, 0, 0, 0.5)
        Row {
            id: row
            anchors.centerIn: parent
            spacing: dots.size
            Repeater {
                model: dots.count
                Rectangle {
                    required property int index
                    width: dots.size
                    height: dots.size
                    radius: dots.size / 2
                    color: index === dots.shown ? "white" : "black"
                }
            }
        }
    }
}
