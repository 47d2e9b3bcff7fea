import QtQuick
import Oblanto.ComponentModels
import Oblanto.WidgetModels

// Weather look 1: the city, the condition symbol over the temperature, and humidity and wind
// beside them, over the condition's picture. Sizes are fractions of the frame (w × h).
Item {
    id: look
    required property WeatherWidgetViewModel model
    readonly property real w: width
    readonly property real h: height
    readonly property bool shown: model !== null && model.hasCurrentWeather

    WeatherPicture {
        visible: look.shown
        name: look.shown ? look.model.weatherIcon : ""
    }
    Item {
        anchors.fill: parent
        visible: look.shown

        WeatherElement {
            text: look.shown ? look.model.weatherCity : ""
            frameWidth: look.w; frameHeight: 0.25 * look.h; alignment: "leading"
            fontSize: look.w / 10; offsetX: 0; offsetY: look.w / 50
        }
        WeatherElement {
            isSymbol: true; symbol: look.shown ? look.model.conditionSymbol : ""
            frameWidth: look.w / 2.9; frameHeight: 0.5 * look.h; alignment: "centre"
            fontSize: look.w / 5.8; offsetX: 0; offsetY: look.h / 4.1
        }
        WeatherElement {
            text: look.shown ? look.model.temperatureText : ""
            frameWidth: look.w / 2.9; frameHeight: 0.25 * look.h; alignment: "centre"
            fontSize: look.w / 10; offsetX: 0; offsetY: look.h / 1.4
        }
        WeatherElement {
            isSymbol: true; symbol: "drop.fill"
            frameWidth: 0.25 * look.w; frameHeight: look.h / 2.3; alignment: "centre"
            fontSize: look.w / 10; offsetX: look.w / 3.2; offsetY: look.h / 3
        }
        WeatherElement {
            text: look.shown ? look.model.humidityText : ""
            frameWidth: look.w / 2.5; frameHeight: 0.25 * look.h; alignment: "leading"
            fontSize: look.w / 10; offsetX: look.w / 1.93; offsetY: look.h / 2.3
        }
        WeatherElement {
            isSymbol: true; symbol: "wind"
            frameWidth: 0.25 * look.w; frameHeight: look.h / 2.5; alignment: "centre"
            fontSize: look.w / 10; offsetX: look.w / 3.2; offsetY: look.h / 1.58
        }
        WeatherElement {
            text: look.shown ? look.model.windSpeedText : ""
            frameWidth: 0.5 * look.w; frameHeight: 0.25 * look.h; alignment: "leading"
            fontSize: look.w / 10; offsetX: look.w / 1.93; offsetY: look.h / 1.4
        }
    }
}
