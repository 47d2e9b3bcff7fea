import QtQuick
import Oblanto.ComponentModels
import Oblanto.AdModels
import Oblanto.MediaModels
import Oblanto.Media
import Oblanto.Components
import Oblanto.ProgrammaticModels
import Oblanto.Programmatic

// The ad slot: the element its scheduler plays now, drawn by the view of the element's kind; empty
// while none plays. Each element has a layer of its own: at the change from one element to the next
// the new element fades in linearly over 0.1 s at once, while the old one stays whole for 0.4 s
// and then fades out linearly over 0.1 s. Another model of the same element takes the layer's
// place without a transition. A layer stamps its model's start when it comes and
// logs the play when it goes. The elements announced ahead get their layers ahead, hidden, with
// their pictures loaded, so that their switch only has to show them, in the frame that reaches the
// screen nearest to the element's date.
Item {
    id: view
    required property AdManagerComponentViewModel model
    readonly property AdManagerComponentController controller: model ? model.controller : null
    property var current: null
    // Hidden layers of announced elements.
    property var prepared: []
    // The stacking order of shown layers: each comes on top of the one before.
    property int shownCount: 0
    clip: true

    function follow() {
        const c = view.controller
        const m = c ? c.model : null
        // A component handed over by another screen shows in the element's place.
        const shown = m && m.handOver.flingoViewModel ? m.handOver.flingoViewModel : m
        const element = c ? c.element : 0
        if (current && current.element === element && current.shown === shown) return
        const sameElement = current !== null && current.element === element
        if (current) {
            if (sameElement) {
                current.destroy()
            } else {
                current.leave()
            }
        }
        current = null
        if (!shown) return
        const ready = prepared.findIndex(l => l.shown === shown)
        if (ready >= 0) {
            current = prepared[ready]
            prepared = prepared.filter(l => l !== current)
            current.element = element
            current.show(sameElement)
        } else {
            current = layer.createObject(view, { shown: shown, element: element })
            current.show(sameElement)
        }
    }
    // Builds the layers of the next announced models that have none and lets go the others. Only
    // pictures and films: their views load and decode, and play nothing before their model does;
    // the others start work of their own when their view comes. Only the next two: each film
    // holds a decoder and its pictures, and announcements reach minutes ahead.
    function prepare() {
        const c = view.controller
        const announced = c ? c.preloadModels : []
        const wanted = []
        for (let i = 0; i < announced.length && i < 2; ++i) wanted.push(announced[i])
        const kept = []
        for (const l of prepared) {
            if (l.shown && wanted.indexOf(l.shown) >= 0) kept.push(l)
            else l.destroy()
        }
        for (const m of wanted) {
            if (!m || (m.componentKind !== "image" && m.componentKind !== "video")) continue
            if ((current && current.shown === m) || kept.some(l => l.shown === m)) continue
            kept.push(layer.createObject(view, { shown: m }))
            // A film shows its first picture while it waits.
            if (m.componentKind === "video") (m as VideoViewModel).cue()
        }
        prepared = kept
    }
    // Near a switch, each frame asks whether the next element is due nearer to the frame's time on
    // screen than to the next frame's: then it shows in that frame, at its date rather than a frame
    // or two after it.
    PresentationClock {
        id: clock
        framesWanted: view.controller ? view.controller.switchNear : false
        onFrameStarting: (leadMs, intervalMs) => {
            if (view.controller && view.controller.frameStarting(leadMs, intervalMs)) clock.changedInThisFrame()
        }
    }
    Connections {
        target: view.controller
        function onModelChanged() { view.follow() }
        function onPreloadModelsChanged() { view.prepare() }
    }
    Component.onCompleted: {
        prepare()
        follow()
    }
    Component.onDestruction: {
        for (const l of prepared) l.destroy()
    }

    // A layer reaches the view and its own parts by id.
    // qmllint disable unqualified
    Component {
        id: layer
        Item {
            id: l
            property ComponentViewModel shown: null
            // The element shown; 0 while the layer waits hidden for its element's start.
            property int element: 0
            width: view.width
            height: view.height
            opacity: 0
            function show(instant) {
                z = ++view.shownCount
                if (view.controller) {
                    view.controller.appeared(l.shown)
                    appearance.appearedAtStartDate()
                } else {
                    appearance.appeared()
                }
                if (instant) l.opacity = 1
                else fadeIn.start()
            }
            function leave() {
                fadeIn.stop()
                fadeOut.start()
            }
            // Both halves of the change start in the same turn, so they run on one clock, and
            // both start one frame (at 60 Hz) in: an animation draws its start value on the frame
            // it starts in, and from 0 the frame at the element's date would not show it.
            readonly property real frameTime: 1000 / 60
            readonly property int fadeTime: 100
            NumberAnimation {
                id: fadeIn
                target: l
                property: "opacity"
                from: l.frameTime / l.fadeTime
                to: 1
                duration: l.fadeTime - l.frameTime
                easing.type: Easing.Linear
            }
            SequentialAnimation {
                id: fadeOut
                PauseAnimation { duration: 400 - l.frameTime }
                NumberAnimation {
                    target: l
                    property: "opacity"
                    from: 1
                    to: 0
                    duration: l.fadeTime
                    easing.type: Easing.Linear
                }
                ScriptAction { script: l.destroy() }
            }
            ComponentAppearance {
                id: appearance
                component: l.shown
                host: view.model
            }
            Loader {
                anchors.fill: parent
                sourceComponent: !l.shown ? null
                               : l.shown.componentKind === "image" ? imageView
                               : l.shown.componentKind === "video" ? videoView
                               : l.shown.componentKind === "audio" ? audioView
                               : l.shown.componentKind === "document" ? pdfView
                               : l.shown.componentKind === "playlist" ? playlistView
                               : l.shown.componentKind === "vast" ? vastView
                               : l.shown.componentKind === "viooh" ? vioohView : null
            }
            Component {
                id: imageView
                ImageComponentView { model: l.shown as ImageViewModel }
            }
            Component {
                id: videoView
                VideoComponentView { model: l.shown as VideoViewModel }
            }
            Component {
                id: audioView
                AudioComponentView { model: l.shown as AudioViewModel }
            }
            Component {
                id: pdfView
                PDFComponentView { model: l.shown as PDFViewModel }
            }
            Component {
                id: playlistView
                PlaylistComponentView { model: l.shown as PlaylistViewModel }
            }
            Component {
                id: vastView
                VastComponentView { model: l.shown as VastViewModel }
            }
            Component {
                id: vioohView
                VioohComponentView { model: l.shown as VioohComponentViewModel }
            }
            Component.onDestruction: appearance.disappeared()
        }
    }
    // qmllint enable unqualified
}
