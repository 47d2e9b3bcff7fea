import QtQuick
import Oblanto.ComponentModels
import Oblanto.AdModels
import Oblanto.MediaModels
import Oblanto.Media
import Oblanto.Components
import Oblanto.ProgrammaticModels
import Oblanto.Programmatic

// The ad slot: the element its scheduler plays now, drawn by the view of the element's kind; empty
// while none plays. Each element has a layer of its own: a new element fades in over 0.1 s on top
// of the old one, which stays whole for 0.4 s and then fades out over 0.1 s, so nothing shows
// through while the new element's first picture comes. Another model of the same element takes
// the layer's place without a transition. A layer stamps its model's start when it comes and
// logs the play when it goes.
Item {
    id: view
    required property AdManagerComponentViewModel model
    readonly property AdManagerComponentController controller: model ? model.controller : null
    property var current: null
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
        current = layer.createObject(view, { shown: shown, element: element, instant: sameElement })
    }
    Connections {
        target: view.controller
        function onModelChanged() { view.follow() }
    }
    Component.onCompleted: follow()

    // A layer reaches the view and its own parts by id.
    // qmllint disable unqualified
    Component {
        id: layer
        Item {
            id: l
            property ComponentViewModel shown: null
            property int element: 0
            property bool instant: false
            width: view.width
            height: view.height
            opacity: 0
            function leave() {
                fadeIn.stop()
                fadeOut.start()
            }
            NumberAnimation {
                id: fadeIn
                target: l
                property: "opacity"
                from: 0
                to: 1
                duration: 100
            }
            SequentialAnimation {
                id: fadeOut
                PauseAnimation { duration: 400 }
                NumberAnimation { target: l; property: "opacity"; to: 0; duration: 100 }
                ScriptAction { script: l.destroy() }
            }
            ComponentAppearance {
                id: appearance
                component: l.shown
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
            Component.onCompleted: {
                appearance.appeared()
                if (view.controller) view.controller.appeared(l.shown)
                if (l.instant) l.opacity = 1
                else fadeIn.start()
            }
            Component.onDestruction: appearance.disappeared()
        }
    }
    // qmllint enable unqualified
}
