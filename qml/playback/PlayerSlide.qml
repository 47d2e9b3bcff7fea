pragma ComponentBehavior: Bound
import QtQuick
import Oblanto.Playback
import Oblanto.ComponentModels
import Oblanto.Components

// One slide: its background, then its components in slide order (later ones in front, each
// raised by its own z). Coming on screen and leaving go to the slide model, which starts the
// slide's timers and records its play. The slide enters with its in-transition (enter()) and
// leaves with its out-transition (leave(), then gone()).
Item {
    id: slide
    required property SlideViewModel model
    // The in-transition's length, taken off the slide's time on screen.
    property real transitionDuration: enterKind !== "none" ? inT.duration : 0

    readonly property transitionLook inT: content.transitionIn
    readonly property transitionLook outT: content.transitionOut
    readonly property string enterKind: inT.motion
    readonly property string leaveKind: outT.motion
    readonly property bool entersWithOpacity: enterKind === "opacity"
    readonly property bool leavesWithOpacity: leaveKind === "opacity"

    // 0 → 1 while entering; 0 → 1 while leaving. At rest: entered 1, left 0.
    property real enterProgress: 1
    property real leaveProgress: 0

    signal entered()
    signal gone()

    function enter() {
        if (enterKind === "none") {
            enterProgress = 1
            entered()
            return
        }
        enterProgress = 0
        enterAnimation.start()
    }
    function leave() {
        enterAnimation.stop()
        if (leaveKind === "none") {
            gone()
            return
        }
        leaveAnimation.start()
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
            opacity: (slide.enterKind === "opacity" ? slide.enterProgress : 1)
                     * (slide.leaveKind === "opacity" || slide.leaveKind === "zoom" ? 1 - slide.leaveProgress : 1)

            readonly property point inEdge: slide.inT.edge
            readonly property point outEdge: slide.outT.edge
            readonly property bool enlarge: slide.inT.startsEnlarged

            transform: [
                Translate {
                    x: (slide.enterKind === "move" ? (1 - slide.enterProgress) * surface.inEdge.x : 0) * slide.width
                       + (slide.leaveKind === "move" ? slide.leaveProgress * surface.outEdge.x : 0) * slide.width
                    y: (slide.enterKind === "move" ? (1 - slide.enterProgress) * surface.inEdge.y : 0) * slide.height
                       + (slide.leaveKind === "move" ? slide.leaveProgress * surface.outEdge.y : 0) * slide.height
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
                }
            }

            Item {
                id: stack
                anchors.fill: parent
                Repeater {
                    // A list of component models; Qt 6.4's qmllint knows no QList<QObject*>.
                    // qmllint disable type
                    model: content.components
                    // qmllint enable type
                    delegate: ComponentContentView {
                        required property ComponentViewModel modelData
                        componentModel: modelData
                        slideWidth: stack.width
                        slideHeight: stack.height
                        backdrop: slideBackdrop
                    }
                }
            }
        }
    }

    Component.onCompleted: content.shown(transitionDuration)
    Component.onDestruction: content.left()
}
