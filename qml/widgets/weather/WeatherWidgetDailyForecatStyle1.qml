pragma ComponentBehavior: Bound
import QtQuick
import Oblanto.ComponentModels
import Oblanto.WidgetModels
import Oblanto.Components

// The daily forecast: the place as heading and one row a day (its name, its condition symbol and
// its range on a gauge against the whole forecast's), over a blue-to-cyan diagonal. Rows are
// r = 0.05 w high; more rows than fit run below the frame.
Item {
    id: look
    required property WeatherWidgetViewModel model
    readonly property real w: width
    readonly property real r: 0.05 * w
    readonly property var days: model !== null ? model.days : []
    readonly property bool shown: days.length > 0
    readonly property real padding: 16

    Canvas {
        id: ground
        anchors.fill: parent
        visible: look.shown
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const fill = ctx.createLinearGradient(0, 0, width, height)
            fill.addColorStop(0, "blue")
            fill.addColorStop(1, Qt.rgba(0, 1, 1, 1))
            ctx.fillStyle = fill
            ctx.fillRect(0, 0, width, height)
        }
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
    }

    Column {
        visible: look.shown
        width: look.w
        spacing: 0

        PlainText {
            objectName: "forecastHeading"
            width: look.w
            height: look.r
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: look.model !== null ? look.model.weatherCity : ""
            font.pixelSize: Math.max(1, 0.6 * look.r)
            font.family: "Liberation Sans"
            font.bold: true
        }
        Repeater {
            model: look.days
            delegate: Item {
                id: day
                required property var modelData
                objectName: "forecastDay"
                width: look.w
                height: look.r
                readonly property real labelWidth: 1.3 * look.r
                readonly property real symbolWidth: 0.5 * look.r
                readonly property real gaugeWidth: 0.8 * look.w
                readonly property real spacer: Math.max(0, (look.w - labelWidth - symbolWidth - gaugeWidth) / 2)

                PlainText {
                    objectName: "forecastLabel"
                    x: 0
                    height: 0.5 * look.r
                    anchors.verticalCenter: parent.verticalCenter
                    verticalAlignment: Text.AlignVCenter
                    text: day.modelData.label
                    font.pixelSize: Math.max(1, 0.5 * look.r)
                    font.family: "Liberation Sans"
                    wrapMode: Text.NoWrap
                }
                WeatherSymbol {
                    x: day.labelWidth + day.spacer
                    anchors.verticalCenter: parent.verticalCenter
                    name: day.modelData.symbol
                    size: 0.5 * look.r
                }
                GaugeRow {
                    x: day.labelWidth + day.spacer + day.symbolWidth + day.spacer
                    width: day.gaugeWidth
                    height: look.r
                    gaugeData: day.modelData
                }
            }
        }
    }
}
