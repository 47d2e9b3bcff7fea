import QtQuick
import Oblanto.ComponentModels
import Oblanto.WidgetModels
import Oblanto.Components

// Weather look 6: a centred column of the city, the symbol with the temperature and the
// condition, in white, in the display font Comfortaa.
Item {
    id: look
    required property WeatherWidgetViewModel model
    readonly property real h: height
    readonly property bool shown: model !== null && model.hasCurrentWeather
    readonly property string titleFont: "Comfortaa"

    Column {
        anchors.centerIn: parent
        visible: look.shown
        spacing: 0.025 * look.h

        PlainText {
            objectName: "weatherCity"
            anchors.horizontalCenter: parent.horizontalCenter
            text: look.shown ? look.model.weatherCity : ""
            color: "white"
            font.family: look.titleFont
            font.pixelSize: Math.max(1, 0.12 * look.h)
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 0
            WeatherSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: look.shown ? look.model.conditionSymbol : ""
                size: 0.2 * look.h
            }
            PlainText {
                objectName: "weatherTemperature"
                anchors.verticalCenter: parent.verticalCenter
                text: look.shown ? look.model.temperatureText : ""
                color: "white"
                font.family: look.titleFont
                font.pixelSize: Math.max(1, 0.33 * look.h)
            }
        }
        PlainText {
            objectName: "weatherCondition"
            anchors.horizontalCenter: parent.horizontalCenter
            text: look.shown ? look.model.conditionDescription : ""
            color: "white"
            font.family: look.titleFont
            font.pixelSize: Math.max(1, 0.1 * look.h)
        }
    }
}
