pragma ComponentBehavior: Bound
import QtQuick
import Oblanto.Playback
import Oblanto.ComponentModels
import Oblanto.Components
import Oblanto.ComponentViews

// One slide: its background, then its components in slide order (later ones in front, each
// raised by its own z). Coming on screen and leaving go to the slide model, which starts the
// slide's timers and records its play. The slide enters with its in-transition (enter()) and
// leaves with its out-transition (leave(), then gone()).
Item {
    id: slide
    required property SlideViewModel model
    // The in-transition's length, taken off the slide's time on screen.
    property real transitionDuration: enterKind !== "none" ? inT.duration : 0
    // The out-transition's length of the slide this one replaces, which leaves beside it (set by
    // the timeline): the change lasts as long as the longer of the two, and the slide prepares
    // the next one only after it.
    property real leavingFor: 0
    readonly property real changeDuration: Math.max(transitionDuration, leavingFor)
    // What the timeline reads to choose how this slide takes over from the one before.
    readonly property alias slideContent: content

    readonly property transitionLook inT: content.transitionIn
    readonly property transitionLook outT: content.transitionOut
    readonly property string enterKind: inT.motion
    readonly property string leaveKind: outT.motion
    readonly property bool entersWithOpacity: enterKind === "opacity"
    readonly property bool leavesWithOpacity: leaveKind === "opacity"

    // 0 → 1 while entering; 0 → 1 while leaving. At rest: entered 1, left 0.
    property real enterProgress: 1
    property real leaveProgress: 0
    // While fading in over a slide that fades out: that slide's leave progress (see
    // SlideHandover, dissolve). 1 once it is gone.
    property real dissolveProgress: 0
    // Set once the slide is replaced: it leaves as a whole, its components as they were.
    property bool leavingScreen: false
    // A slide that mixes into the next one stays opaque while its leave progress runs.
    property bool keepsOpaque: false
    // Built ahead of its change and not yet on screen: it tells its model nothing until then.
    property bool staged: false
    onStagedChanged: if (!staged) content.shown(transitionDuration, changeDuration)

    // Between enter() and the moment the slide's pictures are ready (at most 3 s): nothing drawn.
    property bool waitingToEnter: false
    visible: !waitingToEnter

    // The in-transition starts; then it has ended.
    signal entering()
    signal entered()
    signal gone()

    // Enters once its videos show their first picture: before, the slide would cover what it
    // comes over with an empty frame.
    function enter() {
        if (gate.waiting > 0) {
            waitingToEnter = true
            entryLimit.start()
            return
        }
        startEntering()
    }
    function startEntering() {
        waitingToEnter = false
        entryLimit.stop()
        entering()
        if (enterKind === "none") {
            enterProgress = 1
            entered()
            return
        }
        enterProgress = 0
        enterAnimation.start()
    }
    readonly property EntryGate entryGate: gate
    EntryGate {
        id: gate
        onWaitingChanged: if (slide.waitingToEnter && waiting <= 0) slide.startEntering()
    }
    Timer {
        id: entryLimit
        interval: 3000
        onTriggered: if (slide.waitingToEnter) slide.startEntering()
    }
    // Leaves with the out-transition; kept opaque, only the progress runs (the next slide mixes
    // over it).
    function leave(opaque) {
        leavingScreen = true
        keepsOpaque = opaque === true
        if (!keepsOpaque) enterAnimation.stop()
        if (leaveKind === "none") {
            gone()
            return
        }
        leaveAnimation.start()
    }
    // Stays at rest under the next slide until that one is in.
    function hold() {
        leavingScreen = true
    }
    // Replaced before it began to enter: drawn whole from now on, it enters no more.
    function settle() {
        if (!waitingToEnter) return
        waitingToEnter = false
        entryLimit.stop()
        enterProgress = 1
    }

    NumberAnimation {
        id: enterAnimation
        target: slide
        property: "enterProgress"
        from: 0
        to: 1
        duration: slide.inT.duration * 1000
        easing.type: slide.inT.easing
        onFinished: slide.entered()
    }
    NumberAnimation {
        id: leaveAnimation
        target: slide
        property: "leaveProgress"
        from: 0
        to: 1
        duration: slide.outT.duration * 1000
        easing.type: slide.outT.easing
        onFinished: slide.gone()
    }

    SlideContent {
        id: content
        slide: slide.model
    }

    // Wipes reveal the entering slide from the left and hide the leaving one towards the right.
    WipeClip {
        id: clipper
        entering: slide.enterKind === "wipe"
        leaving: slide.leaveKind === "wipe"
        enterProgress: slide.enterProgress
        leaveProgress: slide.leaveProgress
        fullWidth: slide.width
        height: slide.height

        Item {
            id: surface
            objectName: "slideSurface"
            width: slide.width
            height: slide.height
            opacity: (slide.enterKind === "opacity" ? 1 - (1 - slide.enterProgress) * (1 - slide.dissolveProgress) : 1)
                     * (!slide.keepsOpaque && (slide.leaveKind === "opacity" || slide.leaveKind === "zoom")
                        ? 1 - slide.leaveProgress : 1)

            readonly property point inEdge: slide.inT.edge
            readonly property point outEdge: slide.outT.edge
            readonly property bool enlarge: slide.inT.startsEnlarged

            transform: [
                // On whole points: the slide's pictures stay on whole pixels while it moves, and are
                // drawn unfiltered as at rest.
                Translate {
                    x: Math.round((slide.enterKind === "move" ? (1 - slide.enterProgress) * surface.inEdge.x : 0) * slide.width
                                  + (slide.leaveKind === "move" ? slide.leaveProgress * surface.outEdge.x : 0) * slide.width)
                    y: Math.round((slide.enterKind === "move" ? (1 - slide.enterProgress) * surface.inEdge.y : 0) * slide.height
                                  + (slide.leaveKind === "move" ? slide.leaveProgress * surface.outEdge.y : 0) * slide.height)
                },
                Scale {
                    origin.x: slide.width / 2
                    origin.y: slide.height / 2
                    readonly property real entering: slide.enterKind === "zoom"
                        ? (surface.enlarge ? 1.5 - 0.5 * slide.enterProgress : Math.max(0.01, slide.enterProgress))
                        : slide.enterKind === "flingo" ? Math.max(0.01, slide.enterProgress) : 1
                    readonly property real leaving: slide.leaveKind === "zoom"
                        ? Math.max(0.01, 1 - slide.leaveProgress)
                        : slide.leaveKind === "flingo" ? Math.max(0.01, 1 - slide.leaveProgress) : 1
                    xScale: entering * leaving
                    yScale: entering * leaving
                },
                Rotation {
                    origin.x: slide.width / 2
                    origin.y: slide.height / 2
                    axis { x: 0; y: 1; z: 0 }
                    angle: (slide.enterKind === "flip" ? -90 * (1 - slide.enterProgress) : 0)
                           + (slide.leaveKind === "flip" ? 90 * slide.leaveProgress : 0)
                }
            ]

            Item {
                id: slideBackdrop
                anchors.fill: parent

                Rectangle {
                    objectName: "slideBackground"
                    anchors.fill: parent
                    visible: content.backgroundColor !== ""
                    color: content.backgroundColor !== "" ? content.backgroundColor : "transparent"
                }

                SlideBackgroundPicture {
                    anchors.fill: parent
                    source: content.backgroundImage
                    style: content.backgroundStyle
                    standIn: !content.backgroundFromEffect
                    gate: slide.entryGate
                }
            }

            ListenerGestureSet {
                anchors.fill: parent
                slideModel: slide.model
                shown: slide.visible && !slide.leavingScreen && !slide.staged
            }

            Item {
                id: stack
                anchors.fill: parent
                Repeater {
                    // One view a component model (its role "componentModel"): a model added to
                    // the slide adds its own view and leaves the others as they are.
                    model: content.components
                    delegate: ComponentContentView {
                        slideWidth: stack.width
                        slideHeight: stack.height
                        backdrop: slideBackdrop
                        frozen: slide.leavingScreen
                        staged: slide.staged
                        entryGate: gate
                    }
                }
            }
        }
    }

    Component.onCompleted: if (!staged) content.shown(transitionDuration, changeDuration)
    Component.onDestruction: content.left()
}
