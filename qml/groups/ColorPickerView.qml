pragma ComponentBehavior: Bound
import QtQuick

// The drawing colours as a row of cells as tall as the picker: a disc of each colour, the current
// one outlined in white. A tap picks a colour.
Row {
    id: picker
    property var colors: []
    property color selectedColor: "transparent"
    signal picked(color value)
    width: height * colors.length

    Repeater {
        model: picker.colors
        delegate: Item {
            id: cell
            required property color modelData
            required property int index
            objectName: "colorCell" + index
            readonly property bool selected: Qt.colorEqual(modelData, picker.selectedColor)
            width: picker.height
            height: picker.height
            Rectangle {
                anchors.centerIn: parent
                width: picker.height * 0.65
                height: width
                radius: width / 2
                color: cell.modelData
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
