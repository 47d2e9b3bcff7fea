import QtQuick
import Oblanto.ComponentModels
import Oblanto.WidgetModels
import Oblanto.Components

// One row of a range gauge filling its frame (w × h): the low label, the track with the bar of
// the row's range, the high label. The labels are whole degrees.
Item {
    id: row
    // hasValue, value, minimunValue, maximimValue, minimunTrackValue, maximimTrackValue.
    property var gaugeData: ({})
    property color textColour: "black"

    RangeGaugeLayout {
        id: geometry
        hasValue: row.gaugeData.hasValue === true
        value: row.gaugeData.value !== undefined ? row.gaugeData.value : 0
        minimunValue: row.gaugeData.minimunValue !== undefined ? row.gaugeData.minimunValue : 0
        maximimValue: row.gaugeData.maximimValue !== undefined ? row.gaugeData.maximimValue : 0
        minimunTrackValue: row.gaugeData.minimunTrackValue !== undefined ? row.gaugeData.minimunTrackValue : 0
        maximimTrackValue: row.gaugeData.maximimTrackValue !== undefined ? row.gaugeData.maximimTrackValue : 0
        rowWidth: row.width
        rowHeight: row.height
    }

    PlainText {
        objectName: "gaugeMinimum"
        x: geometry.rowX
        width: geometry.labelWidth
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignHCenter
        text: geometry.minimumLabel
        color: row.textColour
        font.pixelSize: Math.max(1, geometry.fontSize)
        font.weight: Font.DemiBold
        font.family: "Liberation Sans"
    }
    Item {
        objectName: "gaugeTrack"
        x: geometry.rowX + geometry.labelWidth
        width: geometry.areaWidth
        height: geometry.areaHeight
        anchors.verticalCenter: parent.verticalCenter
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: row.textColour
        }
        GaugeView {
            objectName: "gaugeBar"
            layout: geometry
            x: geometry.barX
            width: geometry.barWidth
            height: parent.height
        }
    }
    PlainText {
        objectName: "gaugeMaximum"
        x: geometry.rowX + geometry.labelWidth + geometry.areaWidth
        width: geometry.labelWidth
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignHCenter
        text: geometry.maximumLabel
        color: row.textColour
        font.pixelSize: Math.max(1, geometry.fontSize)
        font.weight: Font.DemiBold
        font.family: "Liberation Sans"
    }
}
