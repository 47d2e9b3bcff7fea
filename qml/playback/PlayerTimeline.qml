pragma ComponentBehavior: Bound
import QtQuick
import Oblanto.Playback

// One layer of a program (background, main or foreground): shows the layer's slide model in a
// PlayerSlide. On a change the new slide enters over the old one with its in-transition. Behind
// the layer lies black, so the old slide leaves by the pair of transitions (see SlideHandover):
// it stays at rest under the new one until that one is in (cover), moves out beside it (push),
// or mixes into it (dissolve). A layer that is cleared lets its slide leave with its
// out-transition. A new slide that waits for its first pictures keeps the old one at rest.
//
// The slide the layer shows next is built ahead (the layer's prepared model): made a few objects
// per frame between frames, its pictures decoded off the main thread, and drawn where it cannot
// be seen so that its textures and effects are ready. The change then takes that slide as it is.
Item {
    id: timeline
    // A SlideState: its `model` is the slide shown on this layer, or none.
    property SlideState slideState: null
    readonly property SlideViewModel slideModel: slideState ? slideState.model : null
    readonly property SlideViewModel preparedModel: slideState ? slideState.prepared : null
    property PlayerSlide current: null
    // The PlayerSlides still leaving, oldest first.
    property var leaving: []
    // The next slide being built or ready, and the incubator building it.
    property PlayerSlide staged: null
    property var staging: null
    property SlideViewModel stagingModel: null

    onSlideModelChanged: show(slideModel)
    onPreparedModelChanged: stage(preparedModel)
    Component.onCompleted: show(slideModel)
    Component.onDestruction: dropStaged()

    // Where a prepared slide waits: one point of it is drawn, at almost no opacity, under the
    // slide shown, and it takes no input.
    Item {
        id: stageArea
        objectName: "stageArea"
        width: 1
        height: 1
        clip: true
        enabled: false
        opacity: 0.002
        z: -1
    }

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

    function dropStaged() {
        if (staging !== null) {
            // Still being built: it is finished between frames as before, and then goes.
            const incubator = staging
            staging = null
            stagingModel = null
            if (incubator.status === Component.Loading) {
                incubator.onStatusChanged = function(status) {
                    if (status === Component.Ready) incubator.object.destroy()
                }
            } else if (incubator.object) {
                incubator.object.destroy()
            }
        }
        if (staged !== null) staged.destroy()
        staged = null
    }

    function stage(model) {
        if (staged !== null && staged.model === model) return
        if (staging !== null && stagingModel === model) return
        dropStaged()
        if (model === null || model === slideModel) return
        const incubator = slideView.incubateObject(stageArea, {model: model, staged: true}, Qt.Asynchronous)
        if (incubator === null) return
        staging = incubator
        stagingModel = model
        const take = function() {
            if (timeline.staging !== incubator || incubator.status !== Component.Ready) return
            timeline.staging = null
            timeline.stagingModel = null
            timeline.staged = incubator.object as PlayerSlide
        }
        if (incubator.status === Component.Ready) take()
        else incubator.onStatusChanged = function(status) { take() }
    }

    // The prepared slide of `model`, finished now if it is still being built; none without one.
    // The slide it replaces leaves over `leavingFor` seconds.
    function takeStaged(model, leavingFor) {
        if (staging !== null && stagingModel === model && staging.status === Component.Loading) {
            const incubator = staging
            incubator.forceCompletion()
            if (incubator.status === Component.Ready && timeline.staging === incubator) {
                timeline.staging = null
                timeline.stagingModel = null
                timeline.staged = incubator.object as PlayerSlide
            }
        }
        if (staged === null || staged.model !== model) return null
        const item = staged
        staged = null
        item.parent = timeline
        item.leavingFor = leavingFor
        item.staged = false
        return item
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
        // The slide that leaves runs its out-transition beside the new one's in-transition (one
        // that the new slide covers stays still, and the change may end sooner than this says).
        const leavingFor = old !== null && old.leaveKind !== "none" ? old.outT.duration : 0
        let incoming = model ? takeStaged(model, leavingFor) : null
        if (model && incoming === null) {
            incoming = slideView.createObject(timeline, {model: model, leavingFor: leavingFor}) as PlayerSlide
        }
        // Whatever else was prepared will not be shown.
        if (staged !== null || staging !== null) dropStaged()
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
