import QtQuick
import Qt5Compat.GraphicalEffects

// What lies behind the frame, blurred and tinted light or dark, like a frosted pane.
Item {
    id: root
    property string style: "light"
    property Item backdrop: null
    // The frame's place in the backdrop's coordinates.
    property rect sourceRect: Qt.rect(0, 0, width, height)

    ShaderEffectSource {
        id: behind
        anchors.fill: parent
        visible: false
        sourceItem: root.visible ? root.backdrop : null
        sourceRect: root.sourceRect
    }
    FastBlur {
        anchors.fill: parent
        visible: root.backdrop !== null
        source: behind
        radius: 32
    }
    Rectangle {
        anchors.fill: parent
        color: root.style === "dark" ? Qt.rgba(0, 0, 0, 0.5) : Qt.rgba(1, 1, 1, 0.3)
    }
}
