import QtQuick
import Oblanto.ComponentModels
import Oblanto.WidgetModels

// Weather look 4: the symbol top left with a ticking clock and the date below it, the
// temperature and the city on the right, over the condition's picture.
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
            isSymbol: true; symbol: look.shown ? look.model.conditionSymbol : ""
            frameWidth: look.w / 2.5; frameHeight: 0.5 * look.h; alignment: "centre"
            fontSize: look.w / 5.8; offsetX: 0; offsetY: 0
        }
        WeatherElement {
            text: look.shown ? look.model.clockText : ""
            frameWidth: look.w / 1.4; frameHeight: look.h / 3; alignment: "leading"
            fontSize: look.w / 10; offsetX: 0; offsetY: 0.5 * look.h
        }
        WeatherElement {
            text: look.shown ? look.model.shortDateText : ""
            frameWidth: look.w / 1.2; frameHeight: 0.25 * look.h; alignment: "leading"
            fontSize: look.w / 13; offsetX: 0; offsetY: look.h / 1.37
        }
        WeatherElement {
            text: look.shown ? look.model.temperatureText : ""
            frameWidth: 0.5 * look.w; frameHeight: look.h / 3; alignment: "trailing"
            fontSize: 0.125 * look.w; offsetX: 0.5 * look.w; offsetY: 0
        }
        WeatherElement {
            text: look.shown ? look.model.weatherCity : ""
            frameWidth: look.w / 1.3; frameHeight: 0.25 * look.h; alignment: "trailing"
            fontSize: look.w / 10; offsetX: look.w / 4.4; offsetY: 0.25 * look.h
        }
    }
}
