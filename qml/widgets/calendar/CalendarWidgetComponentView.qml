import QtQuick
import Qt5Compat.GraphicalEffects
import Oblanto.ComponentModels
import Oblanto.WidgetModels
import Oblanto.Components

// Today's events as coloured bars under a header with the calendar's name, the time and the date:
// a running event green, any other orange; without events "Noch keine Termine vorhanden". The
// texts keep their sizes (60 and 50) whatever the frame; a text longer than its box is cut.
Item {
    id: root
    required property CalendarWidgetViewModel model
    anchors.fill: parent
    readonly property real w: width
    readonly property real h: height

    // From the top-leading to the bottom-trailing corner: light blue, blue, light blue.
    Canvas {
        objectName: "calendarBackground"
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            const g = ctx.createLinearGradient(0, 0, width, height)
            g.addColorStop(0, Qt.rgba(0, 215 / 255, 254 / 255, 1))
            g.addColorStop(0.5, Qt.rgba(0, 122 / 255, 1, 1))
            g.addColorStop(1, Qt.rgba(0, 215 / 255, 254 / 255, 1))
            ctx.fillStyle = g
            ctx.fillRect(0, 0, width, height)
        }
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
    }

    // Inline components and delegates see the file's ids only as unqualified names in Qt 6.4's
    // linter.
    // qmllint disable unqualified
    component HeaderText: PlainText {
        color: "white"
        font.pixelSize: 60
        font.bold: true
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        height: root.h / 10
        transform: Translate { y: 15 }
    }
    // qmllint enable unqualified

    Row {
        HeaderText {
            objectName: "calendarName"
            width: root.w / 3
            horizontalAlignment: Text.AlignLeft
            text: root.model ? root.model.kalenderName : ""
            transform: Translate { x: 30; y: 15 }
        }
        HeaderText {
            objectName: "calendarTime"
            width: root.w * 0.25
            horizontalAlignment: Text.AlignHCenter
            text: root.model ? root.model.timeText : ""
        }
        HeaderText {
            objectName: "calendarDate"
            width: root.w / 3
            horizontalAlignment: Text.AlignRight
            text: root.model ? root.model.dateText : ""
        }
    }

    Rectangle {
        x: root.w / 80
        y: root.h * 0.125
        width: root.w / 1.01 - root.w / 80
        height: 1
        color: "black"
    }

    // Rows H / 10 apart, each moved down by H / 6, their bars taller than the rows; the empty
    // text keeps its place below them.
    Column {
        objectName: "calendarRows"
        width: root.w
        spacing: 8
        // qmllint disable unqualified
        Repeater {
            model: root.model ? root.model.rows : []
            delegate: Item {
                id: row
                required property var modelData
                objectName: "calendarRow"
                width: root.w
                height: root.h / 10
                transform: Translate { y: root.h / 6 }
                // The shadow needs shaders; the software renderer draws the bar without it.
                DropShadow {
                    anchors.fill: bar
                    source: bar
                    visible: GraphicsInfo.api !== GraphicsInfo.Software
                    color: "black"
                    radius: 2
                    samples: 5
                    transparentBorder: true
                }
                Rectangle {
                    id: bar
                    objectName: "calendarBar"
                    anchors.centerIn: parent
                    width: Math.max(0, root.w - 50)
                    height: Math.max(0, root.h / 6.5 - 50)
                    radius: 20
                    color: row.modelData.running ? Qt.rgba(52 / 255, 199 / 255, 89 / 255, 1)
                                                 : Qt.rgba(1, 149 / 255, 0, 1)
                }
                PlainText {
                    objectName: "calendarRowText"
                    x: 50
                    width: Math.max(0, root.w - 100)
                    height: parent.height
                    text: row.modelData.text
                    color: "white"
                    font.pixelSize: 50
                    font.weight: Font.Medium
                    verticalAlignment: Text.AlignVCenter
                    horizontalAlignment: Text.AlignLeft
                    elide: Text.ElideRight
                }
            }
        }
        // qmllint enable unqualified
        Text {
            objectName: "calendarEmpty"
            width: root.w
            height: root.h / 10
            text: qsTr("Noch keine Termine vorhanden")
            color: "white"
            opacity: !root.model || root.model.empty ? 1 : 0
            font.pixelSize: 60
            font.bold: true
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            transform: Translate { x: 30; y: 300 }
        }
    }
}
