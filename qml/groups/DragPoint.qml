import QtQuick
import Oblanto.GroupModels

// A resize handle at a corner of a handed-over line tile: a blue dot with a white rim, centred in
// a touch area three times its size. Dragging it resizes the item from that corner in the peer's
// fractions, flips it across the opposite edge, and sends the placement after each step.
Item {
    id: point
    property real pointSize: 15
    // The corner this handle starts resizing; flips change it.
    property string mode: "topLeft"
    property real geometryWidth: 0
    property real geometryHeight: 0
    // The handed-over item, and what sends its placements.
    property var object: null
    property QtObject placements: null
    readonly property string currentMode: handle.mode
    width: pointSize * 3
    height: pointSize * 3

    ResizeHandle {
        id: handle
        object: point.object
        placements: point.placements
        geometryWidth: point.geometryWidth
        geometryHeight: point.geometryHeight
        Component.onCompleted: mode = point.mode
    }
    Rectangle {
        anchors.centerIn: parent
        width: point.pointSize + 2
        height: width
        radius: width / 2
        color: "white"
    }
    Rectangle {
        anchors.centerIn: parent
        width: point.pointSize
        height: width
        radius: width / 2
        color: "blue"
    }
    MouseArea {
        objectName: "dragPointArea"
        anchors.fill: parent
        preventStealing: true
        property point start
        // In the window's coordinates: the handle moves with the corner it resizes.
        function scenePoint(mouse) {
            return mapToItem(null, mouse.x, mouse.y)
        }
        onPressed: (mouse) => {
            start = scenePoint(mouse)
            handle.change(start.x, start.y, start.x, start.y)
        }
        onPositionChanged: (mouse) => {
            const at = scenePoint(mouse)
            handle.change(start.x, start.y, at.x, at.y)
        }
        onReleased: handle.end()
        onCanceled: handle.end()
    }
}
