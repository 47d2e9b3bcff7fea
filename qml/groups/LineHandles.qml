pragma ComponentBehavior: Bound
import QtQuick

// The resize handles of a selected line tile: on the diagonal for a line or an arrow, at all four
// corners for the other drawings, each 15 points and centred on its corner.
Item {
    id: handles
    property var object: null
    property QtObject placements: null
    anchors.fill: parent
    // The drawing's mode, as its line data names it.
    readonly property string mode: object && object.dictionary && object.dictionary.mode ? object.dictionary.mode : ""
    readonly property bool diagonalOnly: mode === "line" || mode === "arrow"

    Repeater {
        // Made only while shown.
        model: !handles.visible ? [] : handles.diagonalOnly ? ["topLeft", "bottomRight"]
                                                           : ["topLeft", "topRight", "bottomLeft", "bottomRight"]
        delegate: DragPoint {
            required property string modelData
            objectName: "dragPoint_" + modelData
            pointSize: 15
            mode: modelData
            geometryWidth: handles.width
            geometryHeight: handles.height
            object: handles.object
            placements: handles.placements
            x: (modelData === "topRight" || modelData === "bottomRight" ? handles.width : 0) - width / 2
            y: (modelData === "bottomLeft" || modelData === "bottomRight" ? handles.height : 0) - height / 2
        }
    }
}
