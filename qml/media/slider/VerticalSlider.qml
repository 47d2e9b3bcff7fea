import QtQuick
import Oblanto.ComponentModels
import Oblanto.MediaModels
import Oblanto.Components

// Fills from the bottom up by the model's value; the icon (icon font) above the value text.
Item {
    id: bar
    required property SliderComponentViewModel model
    readonly property bool live: model !== null
    readonly property color labelColour: Qt.rgba(70 / 255, 70 / 255, 70 / 255, 1)
    readonly property real padding: 16
    anchors.fill: parent
    Component.onCompleted: if (live) model.resume()

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(1, 1, 1, 0.0001)
    }
    Rectangle {
        objectName: "sliderFill"
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: bar.width
        height: bar.live ? bar.height * bar.model.value : 0
        color: bar.live ? bar.model.foregroundColor : "transparent"
    }
    Column {
        anchors.centerIn: parent
        width: bar.width - 2 * bar.padding
        PlainText {
            width: parent.width
            height: Math.max(1, bar.width * 0.5)
            text: bar.live ? bar.model.iconText : ""
            font.family: "Tarvish"
            font.pixelSize: Math.max(1, bar.width * 0.5)
            fontSizeMode: Text.Fit
            minimumPixelSize: Math.max(1, font.pixelSize * 0.05)
            maximumLineCount: 1
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: bar.labelColour
        }
        PlainText {
            objectName: "sliderText"
            width: parent.width
            text: bar.live ? bar.model.displayText : ""
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 1
            maximumLineCount: 1
            horizontalAlignment: Text.AlignHCenter
            color: bar.labelColour
        }
    }
    SliderGesture {
        anchors.fill: parent
        model: bar.model
    }
}
