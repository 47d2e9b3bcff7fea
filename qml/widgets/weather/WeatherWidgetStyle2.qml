import QtQuick
import Oblanto.ComponentModels
import Oblanto.WidgetModels

// Weather look 2: weekday, date, condition and a ticking clock on the left, the symbol and the
// temperature on the right, over the condition's picture.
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
            text: look.shown ? look.model.weekdayText : ""
            frameWidth: 0.5 * look.w; frameHeight: 0.25 * look.h; alignment: "leading"
            fontSize: look.h / 6; offsetX: 0; offsetY: look.h / 40
        }
        WeatherElement {
            text: look.shown ? look.model.dateText : ""
            frameWidth: look.w / 1.2; frameHeight: 0.25 * look.h; alignment: "leading"
            fontSize: look.h / 6; offsetX: 0; offsetY: look.h / 4.7
        }
        WeatherElement {
            text: look.shown ? look.model.conditionDescription : ""
            frameWidth: 0.5 * look.w; frameHeight: 0.25 * look.h; alignment: "leading"
            fontSize: look.h / 6; offsetX: 0; offsetY: look.h / 2.5
        }
        WeatherElement {
            text: look.shown ? look.model.hoursMinutesText : ""
            frameWidth: look.w / 1.4; frameHeight: look.h / 3; alignment: "leading"
            fontSize: look.w / 5; offsetX: 0; offsetY: look.h / 1.6
        }
        WeatherElement {
            isSymbol: true; symbol: look.shown ? look.model.conditionSymbol : ""
            frameWidth: look.w / 2.5; frameHeight: 0.5 * look.h; alignment: "centre"
            fontSize: look.w / 5.8; offsetX: look.w / 1.6; offsetY: 0
        }
        WeatherElement {
            text: look.shown ? look.model.temperatureText : ""
            frameWidth: 0.5 * look.w; frameHeight: 0.5 * look.h; alignment: "centre"
            fontSize: 0.125 * look.w; offsetX: look.w / 1.75; offsetY: look.h / 1.7
        }
    }
}
