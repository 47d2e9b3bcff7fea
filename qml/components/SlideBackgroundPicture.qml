import QtQuick

// A slide's picture background: fitted ("contain"), cropped ("cover"), stretched, or the hero
// picture, lightened or darkened ("herolight", "herodark").
Item {
    id: root
    property url source
    property string style: "herolight"
    // What lies behind, for the hero's translucent stand-in while its picture is missing.
    property Item backdrop: null
    readonly property bool hero: style === "herolight" || style === "herodark"
    visible: String(source) !== "" && (hero || picture.status === Image.Ready)
    clip: true

    Image {
        id: picture
        anchors.fill: parent
        // Decoded at the size of the slide (on the main thread: the slide must not enter without
        // its background); nothing is loaded before the slide has its size.
        source: !root.hero && width > 0 && height > 0 ? root.source : ""
        sourceSize.width: root.style === "stretch" ? -1 : width * Screen.devicePixelRatio
        sourceSize.height: root.style === "stretch" ? -1 : height * Screen.devicePixelRatio
        asynchronous: false
        visible: !root.hero
        fillMode: root.style === "contain" ? Image.PreserveAspectFit
                : root.style === "stretch" ? Image.Stretch : Image.PreserveAspectCrop
    }
    HeroImage {
        anchors.fill: parent
        visible: root.hero
        url: root.hero ? root.source : ""
        style: root.style === "herodark" ? "dark" : "light"
        backdrop: root.backdrop
    }
}
