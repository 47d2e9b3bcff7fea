import QtQuick
import Oblanto.Input

// The touch overlay: one picture per live TUIO cursor, centred where the cursor touches.
Item {
    id: overlay
    property TUIOViewModel model: null

    onWidthChanged: if (overlay.model) overlay.model.setGeometry(overlay.width, overlay.height)
    onHeightChanged: if (overlay.model) overlay.model.setGeometry(overlay.width, overlay.height)

    Repeater {
        model: overlay.model ? overlay.model.cursors : []
        delegate: Image {
            required property var modelData
            source: modelData.image
            visible: modelData.image !== "" && status === Image.Ready
            x: modelData.x - width / 2
            y: modelData.y - height / 2
        }
    }
}
