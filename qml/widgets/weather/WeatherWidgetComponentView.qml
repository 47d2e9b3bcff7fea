import QtQuick
import Oblanto.ComponentModels
import Oblanto.WidgetModels

// The weather component: a still quarter ring while it loads, the error sign when the load failed
// (and for the hourly forecast, which has no look), the daily forecast, or the look of its style
// for the current weather; "Style not available yet" for a style without one.
Item {
    id: root
    required property WeatherWidgetViewModel model
    anchors.fill: parent
    readonly property string state_: model !== null ? model.weatherState : "loading"
    readonly property string forecast: model !== null ? model.forecast : "currentWeather"
    readonly property int look: model !== null ? model.look : 1

    Loader {
        anchors.fill: parent
        sourceComponent: root.model === null ? null
                       : root.state_ === "loading" ? loadingRing
                       : root.state_ === "error" || root.forecast === "forecastHourly" ? errorSign
                       : root.forecast === "forecastDaily" ? daily
                       : root.look === 1 ? style1
                       : root.look === 2 ? style2
                       : root.look === 3 ? style3
                       : root.look === 4 ? style4
                       : root.look === 5 ? style5
                       : root.look === 6 ? style6 : notAvailable
    }

    // qmllint disable unqualified
    Component {
        id: loadingRing
        Item {
            Canvas {
                objectName: "weatherLoading"
                anchors.centerIn: parent
                width: 40
                height: 40
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    ctx.lineWidth = 4
                    ctx.strokeStyle = Qt.rgba(0.5, 0.5, 0.5, 0.35)
                    ctx.beginPath()
                    ctx.arc(20, 20, 17, 0, 2 * Math.PI)
                    ctx.stroke()
                    ctx.strokeStyle = "#2F8CFF"
                    ctx.lineCap = "round"
                    ctx.beginPath()
                    ctx.arc(20, 20, 17, -Math.PI / 2, 0)
                    ctx.stroke()
                }
            }
        }
    }
    Component {
        id: errorSign
        Item {
            WeatherSymbol {
                objectName: "weatherError"
                anchors.centerIn: parent
                name: "sun.max.trianglebadge.exclamationmark"
                size: 64
            }
        }
    }
    Component {
        id: notAvailable
        Item {
            Text {
                objectName: "weatherNoStyle"
                anchors.centerIn: parent
                text: qsTr("Style not available yet")
            }
        }
    }
    Component {
        id: daily
        WeatherWidgetDailyForecatStyle1 { model: root.model }
    }
    Component {
        id: style1
        WeatherWidgetStyle1 { model: root.model }
    }
    Component {
        id: style2
        WeatherWidgetStyle2 { model: root.model }
    }
    Component {
        id: style3
        WeatherWidgetStyle3 { model: root.model }
    }
    Component {
        id: style4
        WeatherWidgetStyle4 { model: root.model }
    }
    Component {
        id: style5
        WeatherWidgetStyle5 { model: root.model }
    }
    Component {
        id: style6
        WeatherWidgetStyle6 { model: root.model }
    }
    // qmllint enable unqualified
}
