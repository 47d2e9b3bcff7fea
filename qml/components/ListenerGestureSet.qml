import QtQuick
import Oblanto.ComponentModels
import Oblanto.Input
import Oblanto.Playback

// The listener gestures of a slide or component view, over the whole view: a tap runs the touch
// listener (two taps the double-touch one), a press held 0.5 s without moving 10 points the long
// press, a drag of at least 50 points the swipe of its direction. Only the gestures that the
// element's listeners need are on, so an element without listeners takes no input.
Item {
    id: set
    // The element whose listeners run: a component model, or a slide model.
    property ComponentViewModel componentModel: null
    property SlideViewModel slideModel: null
    // While set the view is on screen (start), when cleared it has left (stop).
    property bool shown: false

    ListenerGestures {
        id: gestures
        component: set.componentModel
        slide: set.slideModel
        shown: set.shown
    }

    // Taps are seen beside the taps of the items under the set, which still get them (the menu
    // cards of a component with a touch listener): the point handler only watches, where a tap
    // handler here took every press from the items under it.
    PointHandler {
        id: taps
        enabled: gestures.touch || gestures.doubleTouch || gestures.longPress
        // The press under way: where it began, and whether it moved 10 points or was held.
        property point pressedAt
        property bool moved: false
        property bool held: false
        property bool cancelled: false
        // The last tap, for a second one close by in time and place.
        property real lastTapTime: -1e9
        property point lastTapAt
        onActiveChanged: {
            if (active) {
                pressedAt = point.scenePressPosition
                moved = false
                held = false
                cancelled = false
                if (gestures.longPress) hold.restart()
                return
            }
            hold.stop()
            if (moved || held || cancelled) return
            const now = Date.now()
            const again = now - lastTapTime <= Qt.styleHints.mouseDoubleClickInterval
                          && Math.abs(pressedAt.x - lastTapAt.x) < 10 && Math.abs(pressedAt.y - lastTapAt.y) < 10
            if (again && gestures.doubleTouch) {
                lastTapTime = -1e9
                gestures.doubleTouched()
                return
            }
            lastTapTime = now
            lastTapAt = pressedAt
            gestures.touched()
        }
        onPointChanged: {
            if (active && (Math.abs(point.scenePosition.x - pressedAt.x) >= 10
                           || Math.abs(point.scenePosition.y - pressedAt.y) >= 10)) {
                moved = true
                hold.stop()
            }
        }
        onCanceled: cancelled = true
    }
    Timer {
        id: hold
        interval: 500
        onTriggered: {
            taps.held = true
            gestures.longPressed()
        }
    }
    DragHandler {
        id: swipe
        enabled: gestures.swipe
        target: null
        dragThreshold: 50
        // Kept while the drag runs: the handler's point is gone by the time it ends.
        property point start
        property point end
        onCentroidChanged: if (active) end = centroid.position
        onActiveChanged: {
            if (active) {
                start = centroid.pressPosition
                end = centroid.position
            } else {
                gestures.swipeEnded(start.x, start.y, end.x, end.y)
            }
        }
    }
}
