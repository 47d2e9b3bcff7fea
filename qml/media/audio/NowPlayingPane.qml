import QtQuick
import Qt5Compat.GraphicalEffects
import Oblanto.Components

// The ground of a "Now Playing" panel: what lies behind it lightly frosted and lightened, cut to
// rounded corners. Without a backdrop (or where effects cannot be drawn) the light tint remains.
Item {
    id: pane
    property Item backdrop: null
    // The panel's place in the backdrop's coordinates.
    property rect backdropRect: Qt.rect(0, 0, width, height)
    default property alias content: body.data
    readonly property real radius: 7.5
    anchors.fill: parent

    Rectangle {
        id: corners
        anchors.fill: parent
        radius: pane.radius
        visible: false
    }
    Item {
        anchors.fill: parent
        visible: pane.backdrop !== null
        layer.enabled: visible
        // The effect is a component of its own, where qmllint sees no ids.
        // qmllint disable unqualified
        layer.effect: OpacityMask { maskSource: corners }
        // qmllint enable unqualified
        Blur {
            anchors.fill: parent
            style: "light"
            backdrop: pane.backdrop
            sourceRect: pane.backdropRect
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: pane.radius
        visible: pane.backdrop === null
        color: Qt.rgba(1, 1, 1, 0.3)
    }
    Item {
        id: body
        anchors.fill: parent
    }
}
