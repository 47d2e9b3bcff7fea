import QtQuick
import Oblanto.ComponentModels
import Oblanto.MediaModels

// The current page of a PDF model over the whole frame. A new page is rendered while the one on
// screen stays, and dissolves in over it once its pixels are there, in the model's page-change
// time; the old page goes when the new one is whole, so the slide never shows through. A
// horizontal drag turns the page (to the right: back), a double tap straightens, maximises or
// restores the component. The page timer runs in the model.
Item {
    id: view
    required property PDFViewModel model
    // The model goes away with its slide, possibly before this view.
    readonly property bool live: model !== null
    readonly property int fadeMs: live ? model.animationDuration * 1000 : 350
    clip: true

    // The two pictures take turns: `shown` holds the page on screen, the other the one coming.
    property PdfPageImage shown: first
    readonly property PdfPageImage coming: shown === first ? second : first

    PdfPageImage {
        id: first
        objectName: "pdfPageA"
        anchors.fill: parent
        model: view.model
        onReadyChanged: view.follow()
    }
    PdfPageImage {
        id: second
        objectName: "pdfPageB"
        anchors.fill: parent
        model: view.model
        page: -1
        opacity: 0
        onReadyChanged: view.follow()
    }

    // Brings in the model's current page: at once while nothing is drawn, else by a cross-fade.
    function turn() {
        if (!live) return
        // A page asked for during a fade comes when the fade ends.
        if (crossFade.running) return
        const page = model.currentPage
        if (page === shown.page) return
        if (!shown.ready) {
            shown.page = page
            return
        }
        coming.page = page
        follow()
    }
    function follow() {
        if (crossFade.running || coming.page < 0 || !coming.ready || coming.page === shown.page) return
        coming.z = 1
        shown.z = 0
        crossFade.target = coming
        crossFade.start()
    }
    NumberAnimation {
        id: crossFade
        property: "opacity"
        from: 0
        to: 1
        duration: view.fadeMs
        easing.type: Easing.InOutQuad
        onFinished: {
            const old = view.shown
            view.shown = view.coming
            old.opacity = 0
            old.page = -1
            view.turn()
        }
    }
    Component.onCompleted: turn()
    Connections {
        target: view.model
        function onPageIndexChanged() { view.turn() }
    }

    DragHandler {
        id: swipe
        target: null
        dragThreshold: 10
        property vector2d moved
        onTranslationChanged: moved = translation
        onActiveChanged: {
            if (active) {
                moved = Qt.vector2d(0, 0)
            } else if (view.live) {
                view.model.dragEnded(moved.x, moved.y, view.width)
            }
        }
    }
    TapHandler {
        onDoubleTapped: if (view.live) view.model.doubleTapped()
    }
}
