import QtQuick
import Oblanto.ComponentModels
import Oblanto.Playback
import Oblanto.MediaModels

// The elements of a dynamic component, one at a time, in its frame. Each change of element comes
// from one of the model's three animation controllers: the automatic one (the configured
// transition, a fade of 0.5 s without one) or a swipe to the next or previous element (the new
// one fades in from a tenth of the width beside its place while the old one slides out). A drag
// of 10 points or more holds the element; the model decides at its end what it was.
Item {
    id: view
    required property DynamicComponentViewModel model
    readonly property bool live: model !== null
    // The element view on screen now; older ones are leaving.
    property Item current: null

    clip: true

    Item {
        id: stage
        anchors.fill: parent
    }

    Component {
        id: elementView
        DynamicElementView {}
    }

    // kind: "none" (at once), "normal", "swipeLeft" or "swipeRight".
    function change(kind) {
        if (!view.live) return
        const old = view.current
        view.current = elementView.createObject(stage, {
            element: view.model.controller.model,
            host: view.model,
            kind: kind,
            inLook: view.model.normalIn,
            outLook: view.model.normalOut
        })
        if (old) old.leave(kind)
    }

    Connections {
        target: view.live ? view.model.animationController.normal : null
        function onRefreshChanged() {
            view.change(view.model.animationController.normal.animated ? "normal" : "none")
        }
    }
    Connections {
        target: view.live ? view.model.animationController.swipeLeft : null
        function onRefreshChanged() { view.change("swipeLeft") }
    }
    Connections {
        target: view.live ? view.model.animationController.swipeRight : null
        function onRefreshChanged() { view.change("swipeRight") }
    }
    Component.onCompleted: {
        change("none")
        if (live) model.shown()
    }

    // The swipe: ahead of the element views, which then get no drags. Made only for a component
    // with controls: a mouse area switched off by its own flag still counts as an enabled item
    // to everything that asks the item, though it takes no drag.
    Loader {
        anchors.fill: parent
        active: view.live && view.model.controls
        // qmllint disable unqualified
        sourceComponent: MouseArea {
            objectName: "dynamicSwipe"
            property point start
            property bool dragging: false
            onPressed: mouse => {
                start = Qt.point(mouse.x, mouse.y)
                dragging = false
            }
            onPositionChanged: mouse => {
                if (!dragging && Math.hypot(mouse.x - start.x, mouse.y - start.y) < 10) return
                dragging = true
                view.model.dragChanged()
            }
            onReleased: mouse => {
                if (dragging) view.model.swipeEnded(mouse.x - start.x, mouse.y - start.y)
                dragging = false
            }
            onCanceled: {
                if (dragging) view.model.swipeEnded(0, 0)
                dragging = false
            }
        }
        // qmllint enable unqualified
    }

    DynamicPageDots {
        anchors.fill: parent
        visible: view.live && view.model.pageControllerMode === "dots"
        model: view.model
    }

    DynamicMenuStrip {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: parent.height / 5
        visible: view.live && view.model.pageControllerMode === "menu" && view.model.hasMediaFolder
        model: view.model
    }
}
