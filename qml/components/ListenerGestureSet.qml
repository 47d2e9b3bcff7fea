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

    TapHandler {
        enabled: gestures.touch || gestures.doubleTouch || gestures.longPress
        // Without a long-press listener a held press is still a tap.
        longPressThreshold: gestures.longPress ? 0.5 : 3600
        onTapped: (eventPoint, button) => {
            if (tapCount === 2 && gestures.doubleTouch) {
                gestures.doubleTouched()
            } else if (tapCount === 1) {
                gestures.touched()
            }
        }
        onLongPressed: gestures.longPressed()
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
