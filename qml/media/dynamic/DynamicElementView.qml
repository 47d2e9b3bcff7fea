import QtQuick
import Oblanto.ComponentModels
import Oblanto.MediaModels
import Oblanto.Media

// One element of a dynamic component in the full frame, with its way in and, once replaced, its
// way out; it removes itself when it has left.
Item {
    id: slot
    property ComponentViewModel element: null
    // The dynamic component that shows the element.
    property ComponentViewModel host: null
    // "none", "normal", "swipeLeft" or "swipeRight".
    property string kind: "none"
    property transitionLook inLook
    property transitionLook outLook
    readonly property real w: parent ? parent.width : 0
    readonly property real h: parent ? parent.height : 0
    readonly property bool moves: inLook.motion === "move"
    readonly property bool zooms: inLook.motion === "zoom"

    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    opacity: 1

    // The swipes' fixed curves: in and out over 0.5 s; the old element fades over the last 0.15 s.
    readonly property var swipeCurve: [0.48, 0.1, 0.48, 1.0, 1, 1]

    Loader {
        anchors.fill: parent
        sourceComponent: !slot.element ? null
                       : slot.element.componentKind === "image" ? imageView
                       : slot.element.componentKind === "video" ? videoView
                       : slot.element.componentKind === "document" ? documentView : null
    }
    // qmllint disable unqualified
    Component {
        id: imageView
        ImageComponentView { model: slot.element as ImageViewModel }
    }
    Component {
        id: videoView
        VideoComponentView { model: slot.element as VideoViewModel }
    }
    Component {
        id: documentView
        PDFComponentView { model: slot.element as PDFViewModel }
    }
    // qmllint enable unqualified

    ComponentAppearance {
        id: appearance
        component: slot.element
        host: slot.host
    }

    ParallelAnimation {
        id: enter
        NumberAnimation {
            id: enterOpacity
            target: slot
            property: "opacity"
            to: 1
        }
        NumberAnimation {
            id: enterX
            target: slot
            property: "x"
            to: 0
        }
        NumberAnimation {
            id: enterY
            target: slot
            property: "y"
            to: 0
        }
        NumberAnimation {
            id: enterScale
            target: slot
            property: "scale"
            to: 1
        }
    }
    SequentialAnimation {
        id: leaving
        ParallelAnimation {
            NumberAnimation {
                id: leaveX
                target: slot
                property: "x"
            }
            NumberAnimation {
                id: leaveY
                target: slot
                property: "y"
            }
            SequentialAnimation {
                PauseAnimation {
                    id: leavePause
                }
                NumberAnimation {
                    id: leaveOpacity
                    target: slot
                    property: "opacity"
                    to: 0
                }
            }
        }
        ScriptAction {
            script: {
                appearance.disappeared()
                slot.destroy()
            }
        }
    }

    Component.onCompleted: {
        appearance.appeared()
        if (kind === "swipeLeft" || kind === "swipeRight") {
            opacity = 0
            x = (kind === "swipeLeft" ? -0.1 : 0.1) * w
            enterOpacity.duration = 500
            enterOpacity.easing.type = Easing.OutQuad
            enterX.duration = 500
            enterX.easing.type = Easing.BezierSpline
            enterX.easing.bezierCurve = swipeCurve
            enterY.duration = 0
            enterScale.duration = 0
            enter.start()
        } else if (kind === "normal" && inLook.duration > 0) {
            const ms = inLook.duration * 1000
            enterOpacity.duration = ms
            enterX.duration = moves ? ms : 0
            enterY.duration = moves ? ms : 0
            enterScale.duration = zooms ? ms : 0
            enterOpacity.easing.type = inLook.easing
            enterX.easing.type = inLook.easing
            enterY.easing.type = inLook.easing
            enterScale.easing.type = inLook.easing
            // A move comes in across the edge it names: a side moves along x, top and bottom along y.
            if (moves) {
                x = inLook.edge.x * w
                y = inLook.edge.y * h
            } else {
                opacity = 0
            }
            if (zooms) scale = inLook.startsEnlarged ? 1.5 : 0.01
            enter.start()
        }
    }

    // Replaced by the next element with a change of this kind.
    function leave(how) {
        enter.stop()
        if (how === "swipeLeft" || how === "swipeRight") {
            leaveX.to = (how === "swipeLeft" ? 1 : -1) * w
            leaveX.duration = 500
            leaveX.easing.type = Easing.BezierSpline
            leaveX.easing.bezierCurve = swipeCurve
            leaveY.to = y
            leaveY.duration = 0
            leavePause.duration = 350
            leaveOpacity.duration = 150
            leaveOpacity.easing.type = Easing.Linear
        } else if (how === "normal" && outLook.duration > 0) {
            const ms = outLook.duration * 1000
            const moving = outLook.motion === "move"
            leaveX.to = moving ? outLook.edge.x * w : x
            leaveX.duration = moving ? ms : 0
            leaveX.easing.type = outLook.easing
            leaveY.to = moving ? outLook.edge.y * h : y
            leaveY.duration = moving ? ms : 0
            leaveY.easing.type = outLook.easing
            // The new element fades in over the old one, which stays until it is covered.
            leavePause.duration = moving ? 0 : ms
            leaveOpacity.duration = moving ? ms : 0
            leaveOpacity.easing.type = outLook.easing
        } else {
            leaveX.to = x
            leaveX.duration = 0
            leaveY.to = y
            leaveY.duration = 0
            leavePause.duration = 0
            leaveOpacity.duration = 0
        }
        leaving.start()
    }
}
