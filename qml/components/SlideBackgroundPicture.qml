import QtQuick
import Qt5Compat.GraphicalEffects

// A slide's picture background: fitted ("contain"), cropped ("cover"), stretched, or as a
// blurred hero backdrop, lightened or darkened ("herolight", "herodark").
Item {
    id: root
    property url source
    property string style: "herolight"
    readonly property bool hero: style === "herolight" || style === "herodark"
    visible: String(source) !== "" && picture.status === Image.Ready
    clip: true

    Image {
        id: picture
        anchors.fill: parent
        // Decoded at the size of the slide (on the main thread: the slide must not enter without
        // its background); nothing is loaded before the slide has its size.
        source: width > 0 && height > 0 ? root.source : ""
        sourceSize.width: root.style === "stretch" ? -1 : width * Screen.devicePixelRatio
        sourceSize.height: root.style === "stretch" ? -1 : height * Screen.devicePixelRatio
        asynchronous: false
        visible: !root.hero
        fillMode: root.style === "contain" ? Image.PreserveAspectFit
                : root.style === "stretch" ? Image.Stretch : Image.PreserveAspectCrop
    }
    FastBlur {
        anchors.fill: parent
        source: picture
        radius: 48
        visible: root.hero
    }
    Rectangle {
        anchors.fill: parent
        visible: root.hero
        color: root.style === "herodark" ? "#66000000" : "#4DFFFFFF"
    }
}
