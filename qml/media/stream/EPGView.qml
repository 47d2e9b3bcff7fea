pragma ComponentBehavior: Bound

import QtQuick
import Qt5Compat.GraphicalEffects
import Oblanto.ComponentModels
import Oblanto.MediaModels
import Oblanto.Components

// A channel's programme guide: its logo on the left, and on the right the programme at the
// model's index with its title, a row of start time, progress (or a dash) and stop time, and its
// description; all on a dark blur of what lies behind, in a frame with rounded corners.
Item {
    id: guide
    objectName: "epgView"
    required property EPGModel model
    // What lies behind the guide, and the guide's frame in its coordinates, for the blur.
    property Item backdrop: null
    property rect backdropRect: Qt.rect(0, 0, width, height)
    readonly property real logoHeight: height * 0.8
    readonly property real logoWidth: logoHeight * 4 / 3

    layer.enabled: true
    // qmllint disable unqualified
    layer.effect: OpacityMask {
        maskSource: Rectangle {
            width: guide.width
            height: guide.height
            radius: guide.width * 0.012
        }
    }
    // qmllint enable unqualified

    Blur {
        anchors.fill: parent
        style: "dark"
        opacity: 0.97
        backdrop: guide.backdrop
        sourceRect: guide.backdropRect
    }

    Row {
        anchors.fill: parent

        Item {
            id: logoBox
            objectName: "epgLogoBox"
            width: guide.logoWidth + guide.height * 0.2
            height: parent.height
            Item {
                x: guide.height * 0.1
                anchors.verticalCenter: parent.verticalCenter
                width: guide.logoWidth
                height: guide.logoHeight
                Image {
                    id: logo
                    objectName: "epgLogo"
                    anchors.centerIn: parent
                    width: paintedWidth
                    height: paintedHeight
                    sourceSize.width: guide.logoWidth
                    sourceSize.height: guide.logoHeight
                    fillMode: Image.PreserveAspectFit
                    source: guide.model ? guide.model.channelIcon : ""
                    layer.enabled: status === Image.Ready
                    // qmllint disable unqualified
                    layer.effect: OpacityMask {
                        maskSource: Rectangle {
                            width: logo.width
                            height: logo.height
                            radius: guide.logoWidth * 0.05
                        }
                    }
                    // qmllint enable unqualified
                }
            }
        }

        Item {
            id: area
            objectName: "epgArea"
            width: parent.width - logoBox.width
            height: parent.height
            clip: true
            // The element view of the programme shown; one per index, so that a change of
            // `element` replaces it, sliding when the change comes with a move.
            property var shown: null
            property Animation moving: null

            function showElement() {
                const source = guide.model
                const index = source ? source.element : -1
                if (shown && shown.source === source && shown.index === index) return
                if (moving) moving.complete()
                const leaving = shown
                shown = elementView.createObject(area, { source: source, index: index, z: 1 })
                if (!leaving) return
                leaving.z = 0
                const duration = source && leaving.source === source ? source.elementAnimation : 0
                if (duration <= 0) {
                    leaving.destroy()
                    return
                }
                // With swipeLeft the new one comes in from the trailing edge and the old one
                // leaves towards the leading edge; otherwise the other way round.
                const distance = source.swipeLeft ? area.width : -area.width
                moving = slide.createObject(area, { entering: shown, leaving: leaving, distance: distance,
                                                    duration: duration })
                moving.start()
            }
            Connections {
                target: guide.model
                function onElementChanged() { area.showElement() }
            }
            Connections {
                target: guide
                function onModelChanged() { area.showElement() }
            }
            Component.onCompleted: showElement()
        }
    }

    Component {
        id: slide
        ParallelAnimation {
            id: move
            required property Item entering
            required property Item leaving
            required property real distance
            required property int duration
            NumberAnimation {
                target: move.entering
                property: "x"
                from: move.distance
                to: 0
                duration: move.duration
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
            }
            NumberAnimation {
                target: move.leaving
                property: "x"
                from: 0
                to: -move.distance
                duration: move.duration
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
            }
            onStopped: {
                if (move.leaving) move.leaving.destroy()
                if (area.moving === move) area.moving = null
                move.destroy()
            }
        }
    }

    // The programme at one index of one guide: its title, the row of start time, progress (or a
    // dash) and stop time, and its description.
    Component {
        id: elementView
        Column {
            id: element
            objectName: "epgElement"
            required property EPGModel source
            required property int index
            // Read again on every change of the guide's programmes.
            readonly property var program: source && source.count >= 0 ? source.programAt(index) : ({})
            visible: program.title !== undefined
            width: area.width
            height: area.height
            topPadding: 8
            bottomPadding: 8
            spacing: 8
            readonly property real w2: width
            readonly property real h2: height

            Item {
                width: element.w2 * 0.95
                height: Math.max(0, element.h2 - element.topPadding - element.bottomPadding - 8 - element.h2 * 0.6
                                    - (times.visible ? element.spacing * 2 : element.spacing))
                PlainText {
                    objectName: "epgTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    text: element.program.title !== undefined ? element.program.title : ""
                    color: "white"
                    font.bold: true
                    font.pixelSize: Math.max(1, parent.height * 0.9)
                    elide: Text.ElideRight
                }
            }

            Row {
                id: times
                objectName: "epgTimes"
                visible: element.program.hasTimes === true
                width: element.w2 * 0.95
                height: element.h2 * 0.1
                spacing: 10
                PlainText {
                    id: startText
                    objectName: "epgStart"
                    anchors.verticalCenter: parent.verticalCenter
                    text: element.program.startText !== undefined ? element.program.startText : ""
                    color: "white"
                    opacity: 0.6
                    font.bold: true
                }
                Item {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - startText.width - stopText.width - parent.spacing * 2
                    height: 10
                    ProgressBarView {
                        anchors.fill: parent
                        visible: element.program.onAir === true
                        target: element.program.progress !== undefined ? element.program.progress : 0
                    }
                    Text {
                        objectName: "epgDash"
                        anchors.centerIn: parent
                        visible: element.program.onAir !== true
                        text: "-"
                        color: "white"
                    }
                }
                PlainText {
                    id: stopText
                    objectName: "epgStop"
                    anchors.verticalCenter: parent.verticalCenter
                    text: element.program.stopText !== undefined ? element.program.stopText : ""
                    color: "white"
                    opacity: 0.6
                    font.bold: true
                }
            }

            PlainText {
                objectName: "epgDescription"
                width: element.w2 * 0.95
                height: element.h2 * 0.5
                text: element.program.desc !== undefined ? element.program.desc : ""
                color: "white"
                font.pixelSize: Math.max(1, element.h2 * 0.5 / 5)
                wrapMode: Text.WordWrap
                elide: Text.ElideRight
                verticalAlignment: Text.AlignTop
            }
        }
    }

    // The share of the programme that has aired, filled in 1.5 s after the bar shows, over 1 s.
    component ProgressBarView: Item {
        id: bar
        property real target: 0
        property real progress: 0
        clip: true
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: Qt.rgba(1, 1, 1, 0.33)
            opacity: 0.3
        }
        Rectangle {
            objectName: "epgProgress"
            width: Math.min(bar.width, bar.progress * bar.width)
            height: bar.height
            radius: height / 2
            color: Qt.rgba(1, 1, 1, 0.8)
        }
        SequentialAnimation {
            running: bar.visible
            PauseAnimation { duration: 1500 }
            NumberAnimation {
                target: bar
                property: "progress"
                from: 0
                to: bar.target
                duration: 1000
                easing.type: Easing.OutQuad
            }
        }
    }
}
