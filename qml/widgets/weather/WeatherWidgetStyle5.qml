import QtQuick
import Oblanto.ComponentModels
import Oblanto.WidgetModels

// Weather look 5: a centred column of a ticking clock, the condition symbol and the date, over
// the condition's picture.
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
            text: look.shown ? look.model.hoursMinutesText : ""
            frameWidth: look.w; frameHeight: look.h / 3; alignment: "centre"
            fontSize: 0.125 * look.w; offsetX: 0; offsetY: 0
        }
        WeatherElement {
            isSymbol: true; symbol: look.shown ? look.model.conditionSymbol : ""
            frameWidth: look.w; frameHeight: 0.5 * look.h; alignment: "centre"
            fontSize: look.w / 5.8; offsetX: 0; offsetY: look.h / 3.7
        }
        WeatherElement {
            text: look.shown ? look.model.dateText : ""
            frameWidth: look.w; frameHeight: 0.25 * look.h; alignment: "centre"
            fontSize: look.w / 13; offsetX: 0; offsetY: look.h / 1.37
        }
    }
}
