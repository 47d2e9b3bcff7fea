import QtQuick
import Oblanto.ComponentModels
import Oblanto.WidgetModels
import Oblanto.Components

// The date and the time on one line near the top right of the component, for the ticker's news
// layout; it changes at each whole minute while it is shown.
Item {
    id: root
    // The ticker's model: its content gives the font.
    required property ComponentViewModel component
    anchors.fill: parent

    DateAndTimeLine {
        id: line
        component: root.component
        frameWidth: root.width
        frameHeight: root.height
    }

    Row {
        id: row
        spacing: line.spacing
        x: line.centerX - width / 2
        y: line.centerY - height / 2
        visible: line.fontSize >= 1

        PlainText {
            objectName: "dateText"
            anchors.verticalCenter: parent.verticalCenter
            text: line.dateText
            color: line.dateColour
            font.family: line.fontName
            font.pixelSize: Math.max(1, line.fontSize)
            wrapMode: Text.NoWrap
        }
        PlainText {
            objectName: "timeText"
            anchors.verticalCenter: parent.verticalCenter
            text: line.timeText
            color: line.timeColour
            font.family: line.fontName
            font.pixelSize: Math.max(1, line.fontSize)
            wrapMode: Text.NoWrap
        }
    }
}
