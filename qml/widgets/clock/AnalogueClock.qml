pragma ComponentBehavior: Bound
import QtQuick
import Oblanto.ComponentModels
import Oblanto.WidgetModels
import Oblanto.Components

// An analogue clock face on the circle of diameter min(w, h) centred in the frame: the dial of its
// style (none for 8 and 9, so what lies behind shows through), the minute, hour and second hands,
// and the cap over the centre. The dial is painted once per size; each second only the hands'
// rotations change, without animation.
Item {
    id: clock
    required property ClockWidgetViewModel model
    // 1, 2, 3, 8 or 9
    property int face: 1
    // The model goes away with its slide, possibly before this view: the hands then stay.
    readonly property bool live: model !== null

    ClockFaceLayout {
        id: layout
        style: clock.face
        frameWidth: clock.width
        frameHeight: clock.height
    }

    Canvas {
        id: dial
        objectName: "clockDial"
        anchors.fill: parent
        visible: clock.face === 1 || clock.face === 2 || clock.face === 3
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const d = layout.diameter
            if (d <= 0)
                return
            const cx = layout.centerX
            const cy = layout.centerY
            if (clock.face === 1) {
                // Blue at the centre to black at d / 2, clipped to a capsule of the whole frame.
                const gradient = ctx.createRadialGradient(cx, cy, 0, cx, cy, d / 2)
                gradient.addColorStop(0, "blue")
                gradient.addColorStop(1, "black")
                ctx.fillStyle = gradient
                ctx.beginPath()
                ctx.roundedRect(0, 0, width, height, d / 2, d / 2)
                ctx.fill()
            } else {
                ctx.fillStyle = clock.face === 3 ? "red" : "white"
                ctx.beginPath()
                ctx.arc(cx, cy, d / 2, 0, 2 * Math.PI)
                ctx.fill()
                ctx.strokeStyle = "black"
                ctx.lineWidth = 1
                ctx.beginPath()
                ctx.arc(cx, cy, Math.max(0, d / 2 - 0.5), 0, 2 * Math.PI)
                ctx.stroke()
            }
            for (const group of layout.marks) {
                ctx.fillStyle = group.colour
                ctx.strokeStyle = group.colour
                ctx.lineWidth = group.width
                ctx.lineCap = "butt"
                ctx.lineJoin = "miter"
                ctx.miterLimit = 10
                for (let i = 0; i < group.count; ++i) {
                    ctx.save()
                    ctx.translate(cx, cy)
                    ctx.rotate(i * 2 * Math.PI / group.count)
                    ctx.translate(-cx, -cy)
                    ctx.beginPath()
                    if (group.round && group.length === 0) {
                        // A round-capped stroke of no length: a dot as wide as the line.
                        ctx.arc(cx, group.start, group.width / 2, 0, 2 * Math.PI)
                        ctx.fill()
                    } else {
                        ctx.moveTo(cx, group.start)
                        ctx.lineTo(cx, group.start + group.length)
                        ctx.stroke()
                    }
                    ctx.restore()
                }
            }
        }
    }

    Repeater {
        model: layout.diameter > 0 ? layout.numerals : []
        PlainText {
            required property int index
            required property point modelData
            x: modelData.x - width / 2
            y: modelData.y - height / 2
            text: index + 1
            color: "white"
            font.pixelSize: Math.max(1, layout.numeralFontSize)
            font.weight: Font.Light
        }
    }

    // A bar from the centre outwards: laid along the x axis from the centre and turned about its
    // left end, so that 0 degrees points at 12.
    component Hand: Rectangle {
        property real angle: 0
        property real length: 0
        property real thickness: 0
        property real centerX: 0
        property real centerY: 0
        x: centerX
        y: centerY - thickness / 2
        width: length
        height: thickness
        antialiasing: true
        transformOrigin: Item.Left
        rotation: angle - 90
    }

    Item {
        id: hands
        objectName: "clockHands"
        anchors.fill: parent
        visible: layout.diameter > 0

        Hand {
            objectName: "minuteHand"
            centerX: layout.centerX
            centerY: layout.centerY
            length: layout.minuteLength
            thickness: layout.minuteThickness
            radius: layout.minuteRadius
            color: layout.handColour
            angle: clock.live ? clock.model.minuteAngle : 0
        }
        Hand {
            objectName: "hourHand"
            centerX: layout.centerX
            centerY: layout.centerY
            length: layout.hourLength
            thickness: layout.hourThickness
            radius: layout.hourRadius
            color: layout.handColour
            angle: clock.live ? clock.model.hourAngle : 0
        }
        Hand {
            objectName: "secondHand"
            centerX: layout.centerX
            centerY: layout.centerY
            length: layout.secondLength
            thickness: layout.secondThickness
            radius: layout.secondRadius
            color: layout.secondHandColour
            angle: clock.live ? clock.model.secondAngle : 0
        }
    }

    Repeater {
        model: layout.diameter > 0 ? layout.cap : []
        Rectangle {
            required property var modelData
            width: modelData.diameter
            height: modelData.diameter
            radius: width / 2
            x: layout.centerX - width / 2
            y: layout.centerY - height / 2
            color: modelData.colour
            antialiasing: true
        }
    }
}
