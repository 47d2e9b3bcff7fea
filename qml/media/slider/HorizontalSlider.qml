import QtQuick
import Oblanto.ComponentModels
import Oblanto.MediaModels
import Oblanto.Components

// Fills from the left by the model's value; the icon above the value text, both in the icon font.
Item {
    id: bar
    required property SliderComponentViewModel model
    readonly property bool live: model !== null
    readonly property color labelColour: Qt.rgba(70 / 255, 70 / 255, 70 / 255, 1)
    anchors.fill: parent
    Component.onCompleted: if (live) model.resume()

    // The hit area takes touches over the whole frame.
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(1, 1, 1, 0.0001)
    }
    Rectangle {
        objectName: "sliderFill"
        anchors.verticalCenter: parent.verticalCenter
        width: bar.live ? bar.width * bar.model.value : 0
        height: bar.height
        color: bar.live ? bar.model.foregroundColor : "transparent"
    }
    Column {
        anchors.centerIn: parent
        width: bar.width
        height: bar.height * 0.6
        PlainText {
            width: parent.width
            height: parent.height * 0.6
            text: bar.live ? bar.model.iconText : ""
            font.family: "Tarvish"
            font.pixelSize: Math.max(1, bar.height * 0.5)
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
            height: parent.height * 0.4
            text: bar.live ? bar.model.displayText : ""
            font.family: "Tarvish"
            font.pixelSize: Math.max(1, bar.height / 3)
            fontSizeMode: Text.Fit
            minimumPixelSize: Math.max(1, font.pixelSize * 0.05)
            maximumLineCount: 1
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: bar.labelColour
        }
    }
    SliderGesture {
        anchors.fill: parent
        model: bar.model
    }
}
