pragma ComponentBehavior: Bound
import QtQuick
import Oblanto.Components

// The peer's backdrops as a row of cells as tall as the picker: the blurred one (U+E640), white
// (U+E209) and black (U+E208), the current one white, the others gray. A tap picks a backdrop.
Row {
    id: picker
    property string selectedBackground: "blur"
    signal picked(string value)

    Repeater {
        model: [{"value": "blur", "glyph": "\ue640", "size": 0.65}, {"value": "white", "glyph": "\ue209", "size": 0.85},
            {"value": "black", "glyph": "\ue208", "size": 0.85}]
        delegate: Item {
            id: cell
            required property var modelData
            objectName: "backgroundCell_" + modelData.value
            readonly property bool selected: modelData.value === picker.selectedBackground
            width: picker.height
            height: picker.height
            PlainText {
                anchors.centerIn: parent
                text: cell.modelData.glyph
                font.family: "Tarvish"
                font.pixelSize: Math.max(1, picker.height * cell.modelData.size)
                color: cell.selected ? "white" : "gray"
            }
            Rectangle {
                anchors.fill: parent
                radius: 6
                color: "transparent"
                border.width: 1
                border.color: cell.selected ? "white" : "transparent"
            }
            TapHandler {
                onTapped: picker.picked(cell.modelData.value)
            }
        }
    }
}
