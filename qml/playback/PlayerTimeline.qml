pragma ComponentBehavior: Bound
import QtQuick
import Oblanto.Playback

// One layer of a program (background, main or foreground): shows the layer's slide model in a
// PlayerSlide. On a change the new slide enters over the old one with its in-transition while
// the old one leaves with its out-transition. An old slide that would only fade out stays drawn
// under a new slide that comes in with a transition, until that one is fully in: fading it
// would only let what lies behind the layer (black) show through during the change.
Item {
    id: timeline
    // A SlideState: its `model` is the slide shown on this layer, or none.
    property SlideState slideState: null
    readonly property SlideViewModel slideModel: slideState ? slideState.model : null
    property PlayerSlide current: null
    // The PlayerSlides still leaving, oldest first.
    property var leaving: []

    onSlideModelChanged: show(slideModel)
    Component.onCompleted: show(slideModel)

    Component {
        id: slideView
        PlayerSlide {
            width: timeline.width
            height: timeline.height
        }
    }

    function dropLeaving(item) {
        const at = leaving.indexOf(item)
        if (at >= 0) leaving.splice(at, 1)
        item.destroy()
    }

    function show(model) {
        if (current !== null && current.model === model) return
        // Slides still leaving from an earlier change lie under the one leaving now.
        for (const item of leaving) item.destroy()
        leaving = []
        const old = current
        current = model ? slideView.createObject(timeline, {model: model}) as PlayerSlide : null
        if (old !== null) {
            leaving.push(old)
            if (current !== null && old.leavesWithOpacity && current.enterKind !== "none") {
                current.entered.connect(function() { timeline.dropLeaving(old) })
            } else {
                old.gone.connect(function() { timeline.dropLeaving(old) })
                old.leave()
            }
        }
        if (current !== null) current.enter()
    }
}
