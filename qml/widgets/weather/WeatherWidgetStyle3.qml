import QtQuick
import Oblanto.ComponentModels
import Oblanto.WidgetModels

// Weather look 3: a full card of the condition's picture with the city, today's date, the symbol
// beside the temperature and the condition below.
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
            frameWidth: look.w; frameHeight: 0.25 * look.h; alignment: "centre"
            fontSize: look.w / 10; offsetX: 0; offsetY: look.h / 40
        }
        WeatherElement {
            text: look.shown ? look.model.shortDateText : ""
            frameWidth: look.w; frameHeight: 0.25 * look.h; alignment: "centre"
            fontSize: look.w / 10; offsetX: 0; offsetY: look.h / 4.7
        }
        WeatherElement {
            isSymbol: true; symbol: look.shown ? look.model.conditionSymbol : ""
            frameWidth: look.w / 3; frameHeight: 0.5 * look.h; alignment: "centre"
            fontSize: look.w / 7; offsetX: look.w / 23; offsetY: look.h / 2.65
        }
        WeatherElement {
            text: look.shown ? look.model.temperatureText : ""
            frameWidth: 0.5 * look.w; frameHeight: 0.5 * look.h; alignment: "centre"
            fontSize: look.w / 7; offsetX: look.w / 2.1; offsetY: look.h / 2.65
        }
        WeatherElement {
            text: look.shown ? look.model.conditionDescription : ""
            frameWidth: look.w; frameHeight: 0.5 * look.h; alignment: "centre"
            fontSize: look.w / 10; offsetX: 0; offsetY: look.h / 1.65
        }
    }
}
