import QtQuick
import Oblanto.ComponentModels

// A clear layer over its parent that reports the parent's frame, in the coordinates of `space`
// (the scene's without one), to `report` while it is shown: again whenever the parent moves or
// changes size, withdrawn when it is hidden, gone or reports elsewhere. Of several layers
// reporting to one report, the first wins.
Item {
    id: layer
    anchors.fill: parent
    property Item space: null
    property FrameReport report: null
    // Where the last report went, to withdraw it from there.
    property FrameReport sentTo: null

    function send() {
        if (sentTo !== null && (sentTo !== report || !visible)) {
            sentTo.withdraw(layer)
            sentTo = null
        }
        if (report === null || !visible) return
        const r = mapToItem(space, 0, 0, width, height)
        report.report(layer, Qt.rect(r.x, r.y, r.width, r.height))
        sentTo = report
    }
    onXChanged: send()
    onYChanged: send()
    onWidthChanged: send()
    onHeightChanged: send()
    onVisibleChanged: send()
    onSpaceChanged: send()
    onReportChanged: send()
    Connections {
        target: layer.parent
        function onXChanged() { layer.send() }
        function onYChanged() { layer.send() }
    }
    Component.onCompleted: send()
    Component.onDestruction: if (sentTo !== null) sentTo.withdraw(layer)
}
