import QtQuick
import Oblanto.ComponentModels
import Oblanto.WidgetModels
import Oblanto.Components

// The time in the system locale's short format, with the short date above it when `date` is set,
// one line each in one font size that fills the frame: min(w / n x 1.8, H).
Item {
    id: clock
    required property ClockWidgetViewModel model
    property bool date: false
    property color textColour: "white"
    readonly property bool live: model !== null
    readonly property real fontSize: live ? model.digitalFontSize(width, height, model.timeText, model.dateText) : 0

    Column {
        anchors.centerIn: parent
        spacing: 8
        visible: clock.live && clock.fontSize >= 1

        PlainText {
            objectName: "dateText"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: clock.date
            text: clock.live ? clock.model.dateText : ""
            color: clock.textColour
            font.pixelSize: Math.max(1, clock.fontSize)
            wrapMode: Text.NoWrap
            maximumLineCount: 1
        }
        PlainText {
            objectName: "timeText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: clock.live ? clock.model.timeText : ""
            color: clock.textColour
            font.pixelSize: Math.max(1, clock.fontSize)
            wrapMode: Text.NoWrap
            maximumLineCount: 1
        }
    }
}
