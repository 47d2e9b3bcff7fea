pragma ComponentBehavior: Bound
import QtQuick

// The stroke widths as a row of cells as tall as the picker: a ring with a dot of t × 1000 points
// across for width t, white for the current width, gray otherwise. A tap picks a width.
Row {
    id: picker
    property var thicknesses: []
    property real selectedThickness: 0
    signal picked(real value)

    Repeater {
        model: picker.thicknesses
        delegate: Item {
            id: cell
            required property real modelData
            required property int index
            objectName: "strokeCell" + index
            readonly property bool selected: modelData === picker.selectedThickness
            readonly property color ink: selected ? "white" : "gray"
            width: picker.height
            height: picker.height
            Rectangle {
                anchors.centerIn: parent
                width: picker.height * 0.65
                height: width
                radius: width / 2
                color: "transparent"
                border.width: Math.max(1, width * 0.06)
                border.color: cell.ink
            }
            Rectangle {
                objectName: "strokeDot"
                anchors.centerIn: parent
                width: Math.min(cell.modelData * 1000, picker.height)
                height: width
                radius: width / 2
                color: cell.ink
            }
            Rectangle {
                anchors.fill: parent
                radius: 6
                color: "transparent"
                border.width: 1
                border.color: cell.selected ? "white" : "transparent"
            }
            TapHandler {
                onTapped: picker.picked(cell.modelData)
            }
        }
    }
}
