import QtQuick
import Qt5Compat.GraphicalEffects
import Oblanto.GroupModels

// One handed-over item as a tile of the touchpad, placed by its fractions of the area: a tap
// selects it, a double tap toggles the full area and the centred window, a drag moves it (steps
// outside the area are ignored), a pinch scales it about its centre within the remote's limits.
// Every change goes to the peer.
Item {
    id: tile
    property var object: null
    property bool isSelected: false
    property RemoteActions actions: null
    // What sends the placements of a line tile's handles.
    property QtObject placements: null
    // What the tile's drawing and thumbnail are made with.
    property TileContents contents: actions !== null ? actions.tileContents : null
    // The area the fractions refer to.
    property real areaWidth: parent ? parent.width : 0
    property real areaHeight: parent ? parent.height : 0
    property var lastLocation: null
    property real lastMagnitude: 0

    x: object !== null ? areaWidth * object.x : 0
    y: object !== null ? areaHeight * object.y : 0
    width: object !== null ? areaWidth * object.width : 0
    height: object !== null ? areaHeight * object.height : 0

    FlingoImage {
        id: content
        anchors.fill: parent
        object: tile.object
        isSelected: tile.isSelected
        placements: tile.placements
        contents: tile.contents
    }
    // A faint shadow all round under the tile: black at 10 %, radius 5, no offset. It draws the
    // tile's picture as well, under the tile itself.
    DropShadow {
        objectName: "tileShadow"
        anchors.fill: content
        z: -1
        source: content
        transparentBorder: true
        color: Qt.rgba(0, 0, 0, 0.1)
        radius: 5
        samples: 11
        horizontalOffset: 0
        verticalOffset: 0
    }

    TapHandler {
        objectName: "tileTap"
        // The topmost tile alone takes the tap.
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onSingleTapped: tile.actions.tap(tile.object)
        onDoubleTapped: tile.actions.doubleTap(tile.object)
    }
    // The drag in the area's coordinates, so the moving tile does not move its own reference.
    DragHandler {
        objectName: "tileDrag"
        target: null
        dragThreshold: 10
        onActiveChanged: {
            if (active) return
            tile.lastLocation = null
            tile.actions.gestureEnded(tile.object)
        }
        onCentroidChanged: {
            if (!active || tile.parent === null) return
            const at = tile.parent.mapFromItem(null, centroid.scenePosition.x, centroid.scenePosition.y)
            const start = tile.parent.mapFromItem(null, centroid.scenePressPosition.x, centroid.scenePressPosition.y)
            const ref = tile.lastLocation !== null ? tile.lastLocation : start
            if (tile.actions.dragStep(tile.object, tile.lastLocation === null, tile.areaWidth, tile.areaHeight, ref.x,
                                      ref.y, at.x, at.y))
                tile.lastLocation = at
        }
    }
    PinchHandler {
        objectName: "tilePinch"
        target: null
        minimumPointCount: 2
        onActiveChanged: {
            if (active) return
            tile.lastMagnitude = 0
            tile.actions.gestureEnded(tile.object)
        }
        onActiveScaleChanged: {
            if (!active) return
            tile.lastMagnitude = tile.actions.pinchStep(tile.object, activeScale, tile.lastMagnitude)
        }
    }
}
