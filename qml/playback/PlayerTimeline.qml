pragma ComponentBehavior: Bound
import QtQuick
import Oblanto.Playback

// One layer of a program (background, main or foreground): shows the layer's slide model in a
// PlayerSlide. On a change the new slide enters over the old one with its in-transition. Behind
// the layer lies black, so the old slide leaves by the pair of transitions (see SlideHandover):
// it stays at rest under the new one until that one is in (cover), moves out beside it (push),
// or mixes into it (dissolve). A layer that is cleared lets its slide leave with its
// out-transition. A new slide that waits for its first pictures keeps the old one at rest.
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
        if (at < 0) return
        leaving.splice(at, 1)
        item.destroy()
    }

    function show(model) {
        if (current !== null && current.model === model) return
        // Slides still leaving from an earlier change go now; the one that was mixing out of them
        // is drawn whole.
        for (const item of leaving) item.destroy()
        leaving = []
        const old = current
        if (old !== null) {
            old.dissolveProgress = 1
            old.settle()
        }
        const incoming = model ? slideView.createObject(timeline, {model: model}) as PlayerSlide : null
        current = incoming
        if (old !== null) {
            leaving.push(old)
            const handover = incoming !== null ? incoming.slideContent.handoverFrom(old.slideContent) : "none"
            if (handover === "cover") {
                old.hold()
                incoming.entered.connect(function() { timeline.dropLeaving(old) })
            } else if (handover === "dissolve") {
                incoming.dissolveProgress = Qt.binding(function() { return old.leaveProgress })
                old.gone.connect(function() {
                    incoming.dissolveProgress = 1
                    timeline.dropLeaving(old)
                })
                old.hold()
                incoming.entering.connect(function() { old.leave(true) })
            } else {
                old.gone.connect(function() { timeline.dropLeaving(old) })
                if (incoming !== null) {
                    old.hold()
                    incoming.entering.connect(function() { old.leave(false) })
                } else {
                    old.leave(false)
                }
            }
        }
        if (incoming !== null) incoming.enter()
    }
}
