import QtQuick
import Qt5Compat.GraphicalEffects

// A hero picture behind content: filled with its aspect kept, enlarged twice about its centre,
// colour-boosted, blurred by 8 % of the width (at most 180) and veiled in white ("light") or
// black ("dark"). While the picture loads, and when it cannot be read, a light translucent blur
// of what lies behind shows instead, or nothing once it failed where the stand-in is off.
Item {
    id: root
    property url url
    property string style: "light"
    // What lies behind, for the translucent fallback; a plain light veil without it.
    property Item backdrop: null
    // Off for a picture the slide's effect names: a file that cannot be read shows nothing.
    property bool standIn: true
    readonly property bool ready: picture.status === Image.Ready
    readonly property real blurRadius: Math.min(width * 0.08, 180)

    Image {
        id: picture
        objectName: "heroPicture"
        anchors.centerIn: parent
        // Fill with the aspect kept: the picture covers the frame and overflows one way.
        readonly property real cover: sourceSize.width > 0 && sourceSize.height > 0
                                      ? Math.max(root.width / sourceSize.width, root.height / sourceSize.height) : 1
        width: sourceSize.width * cover
        height: sourceSize.height * cover
        source: root.url
        fillMode: Image.Stretch
        visible: false
    }
    HueSaturation {
        id: boosted
        anchors.fill: picture
        source: picture
        saturation: 0.5
        visible: false
    }
    BrightnessContrast {
        id: darkened
        anchors.fill: picture
        source: boosted
        brightness: -0.1
        visible: false
    }
    FastBlur {
        objectName: "heroBlur"
        anchors.fill: picture
        source: darkened
        radius: root.blurRadius
        visible: root.ready
        transform: Scale {
            origin.x: picture.width / 2
            origin.y: picture.height / 2
            xScale: 2
            yScale: 2
        }
    }
    Rectangle {
        objectName: "heroVeil"
        anchors.fill: picture
        visible: root.ready
        color: root.style === "dark" ? Qt.rgba(0, 0, 0, 0.25) : Qt.rgba(1, 1, 1, 0.2)
    }

    TranslucentBackground {
        anchors.fill: parent
        visible: !root.ready && (root.standIn || picture.status === Image.Loading)
        backdrop: root.backdrop
        sourceRect: Qt.rect(root.x, root.y, root.width, root.height)
    }
}
