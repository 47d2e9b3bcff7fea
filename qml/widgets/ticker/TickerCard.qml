import QtQuick
import Oblanto.ComponentModels
import Oblanto.WidgetModels

// One ticker item on screen, with the motion by which it comes in and goes.
Item {
    id: card
    objectName: "tickerCard"
    property TickerViewModel model: null
    property var entry: ({})
    property var change: ({})
    property real offsetX: 0
    property real offsetY: 0
    property bool leaving: false
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    transform: Translate { x: card.offsetX; y: card.offsetY }

    function curve(points) { return [points[0], points[1], points[2], points[3], 1, 1] }

    function enter(animated) {
        if (!animated || card.change.immediate) return
        const c = card.change
        offsetX = c.fromInPoints ? c.fromX : c.fromX * width
        offsetY = c.fromInPoints ? c.fromY : c.fromY * height
        opacity = c.fadesIn ? 0 : 1
        enterMotion.restart()
    }
    function leave(animated) {
        leaving = true
        if (!animated || card.change.immediate) {
            card.destroy()
            return
        }
        leaveMotion.restart()
    }

    ParallelAnimation {
        id: enterMotion
        NumberAnimation {
            target: card; property: "offsetX"; to: 0
            duration: card.change.moveInSeconds * 1000
            easing.type: Easing.Bezier
            easing.bezierCurve: card.curve(card.change.moveInCurve)
        }
        NumberAnimation {
            target: card; property: "offsetY"; to: 0
            duration: card.change.moveInSeconds * 1000
            easing.type: Easing.Bezier
            easing.bezierCurve: card.curve(card.change.moveInCurve)
        }
        NumberAnimation {
            target: card; property: "opacity"; to: 1
            duration: card.change.fadesIn ? card.change.fadeInSeconds * 1000 : 0
            easing.type: Easing.Bezier
            easing.bezierCurve: card.curve(card.change.fadeInCurve)
        }
    }
    SequentialAnimation {
        id: leaveMotion
        ParallelAnimation {
            NumberAnimation {
                target: card; property: "offsetX"; to: card.change.toX * card.width
                duration: card.change.moveOutSeconds * 1000
                easing.type: Easing.Bezier
                easing.bezierCurve: card.curve(card.change.moveOutCurve)
            }
            NumberAnimation {
                target: card; property: "offsetY"; to: card.change.toY * card.height
                duration: card.change.moveOutSeconds * 1000
                easing.type: Easing.Bezier
                easing.bezierCurve: card.curve(card.change.moveOutCurve)
            }
            NumberAnimation {
                target: card; property: "opacity"; to: card.change.fadesOut ? 0 : 1
                duration: card.change.moveOutSeconds * 1000
                easing.type: Easing.Bezier
                easing.bezierCurve: card.curve(card.change.moveOutCurve)
            }
        }
        ScriptAction { script: card.destroy() }
    }

    SimpleTicker {
        anchors.fill: parent
        model: card.model
        entry: card.entry
    }
}
