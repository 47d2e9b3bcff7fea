import QtQuick
import Oblanto.ComponentModels
import Oblanto.Input

// The touch handlers of a draggable component: a drag of 10 points moves it (flicked, it glides
// on), a pinch zooms and a twist turns it, a tap brings it to the front, a double tap straightens
// it, makes it fill the screen or puts it back. Off for components that are not draggable.
Item {
    id: handlers
    required property ComponentViewModel component
    // The area the component is placed in.
    property real areaWidth: 0
    property real areaHeight: 0
    readonly property alias draggable: draggable

    Draggable {
        id: draggable
        component: handlers.component
    }

    PinchHandler {
        id: pinch
        enabled: draggable.enabled
        target: null
        // The twist since this pinch began.
        property real startRotation: 0
        onUpdated: if (active) draggable.pinchChanged(activeScale, rotation - startRotation)
        onActiveChanged: {
            if (active) {
                startRotation = rotation
            } else {
                draggable.pinchEnded(activeScale, rotation - startRotation)
            }
        }
    }

    TapHandler {
        enabled: draggable.enabled
        onTapped: (eventPoint, button) => {
            if (tapCount === 2) {
                draggable.doubleTapped()
            } else if (tapCount === 1) {
                draggable.tapped()
            }
        }
    }

    DragHandler {
        id: drag
        enabled: draggable.enabled
        target: null
        dragThreshold: 10
        grabPermissions: PointerHandler.CanTakeOverFromAnything
        // In scene points: the view moves under the finger while it is dragged. The last sample
        // is kept: the handler's point is gone by the time the drag ends. The point that starts
        // the drag is a sample too: a busy window gets the moves of a whole drag as one, which
        // passes the threshold and is the last before the release.
        property point lastAt
        property point lastTranslation
        property vector2d lastVelocity
        function sample() {
            lastAt = centroid.scenePosition
            lastTranslation = Qt.point(lastAt.x - centroid.scenePressPosition.x, lastAt.y - centroid.scenePressPosition.y)
            lastVelocity = centroid.velocity
            draggable.dragChanged(lastAt.x, lastAt.y, lastTranslation.x, lastTranslation.y, lastVelocity.x,
                                  lastVelocity.y, Date.now() / 1000)
        }
        onCentroidChanged: if (active) sample()
        onActiveChanged: {
            if (active) {
                sample()
                return
            }
            draggable.dragEnded(lastAt.x, lastAt.y, lastTranslation.x, lastTranslation.y, lastVelocity.x,
                                lastVelocity.y, Date.now() / 1000, handlers.areaWidth, handlers.areaHeight)
        }
    }
}
