import QtQuick
import Oblanto.ComponentModels
import Oblanto.WidgetModels

// The bar of a range gauge: a capsule coloured by the absolute values it spans (0 cyan ... 35
// red) and, with a value, a white knob at its place within the bar.
Item {
    id: bar
    required property RangeGaugeLayout layout

    Canvas {
        id: capsule
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            if (width <= 0 || height <= 0) return
            const fill = ctx.createLinearGradient(0, 0, width, 0)
            const stops = bar.layout.colours
            for (let i = 0; i < stops.length; ++i) fill.addColorStop(stops[i].position, stops[i].colour)
            const r = Math.min(height, width) / 2
            ctx.beginPath()
            ctx.moveTo(r, 0)
            ctx.lineTo(width - r, 0)
            ctx.arc(width - r, height / 2, r, -Math.PI / 2, Math.PI / 2, false)
            ctx.lineTo(r, height)
            ctx.arc(r, height / 2, r, Math.PI / 2, 3 * Math.PI / 2, false)
            ctx.closePath()
            ctx.fillStyle = fill
            ctx.fill()
        }
        Connections {
            target: bar.layout
            function onLayoutChanged() { capsule.requestPaint() }
        }
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
    }

    Item {
        objectName: "gaugeKnob"
        visible: bar.layout.hasKnob
        x: bar.layout.knobX
        width: bar.height
        height: bar.height
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: "transparent"
            border.width: 2
            border.color: Qt.rgba(1, 1, 1, 0.4)
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: 2
            radius: width / 2
            color: "white"
        }
    }
}
