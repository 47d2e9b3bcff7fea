import QtQuick
import Oblanto.MediaModels

// A slide's picture background: fitted ("contain"), cropped ("cover"), stretched, or the hero
// picture, lightened or darkened ("herolight", "herodark").
Item {
    id: root
    property url source
    property string style: "herolight"
    // What lies behind, for the hero's translucent stand-in while its picture is missing.
    property Item backdrop: null
    // The hero's stand-in shows for a file that cannot be read; off, such a file shows nothing.
    property bool standIn: true
    // Held while the picture is decoded: the slide enters with its background.
    property EntryGate gate: null
    property bool holding: false
    readonly property bool hero: style === "herolight" || style === "herodark"
    visible: String(source) !== "" && (hero || picture.status === Image.Ready)
    clip: true

    Image {
        id: picture
        anchors.fill: parent
        // Decoded at the size of the slide, off the main thread; the slide's entry waits for it.
        // Nothing is loaded before the slide has its size.
        source: !root.hero && width > 0 && height > 0 ? root.source : ""
        onStatusChanged: root.follow()
        sourceSize.width: root.style === "stretch" ? -1 : width * Screen.devicePixelRatio
        sourceSize.height: root.style === "stretch" ? -1 : height * Screen.devicePixelRatio
        asynchronous: true
        visible: !root.hero
        // Drawn at its own size on whole pixels (decoded at the slide's size, and a cover centred
        // on whole pixels), the picture is sampled without filtering, as the pictures of
        // components are: the same pixels at less cost; moved by part of a pixel, scaled or
        // turned, it is filtered again from that frame on.
        smooth: !alignment.aligned
        PixelAlignment {
            id: alignment
            target: picture
        }
        fillMode: root.style === "contain" ? Image.PreserveAspectFit
                : root.style === "stretch" ? Image.Stretch : Image.PreserveAspectCrop
    }
    function follow() {
        const loading = picture.status === Image.Loading
        if (loading && !holding && gate) {
            holding = true
            gate.waiting++
        } else if (!loading && holding) {
            holding = false
            if (gate) gate.waiting--
        }
    }
    Component.onCompleted: follow()
    Component.onDestruction: if (holding && gate) gate.waiting--

    // Made only for a hero picture: its colour filters and blurs were built for every slide and
    // every component, pictures or none, on the way to each slide's first frame.
    Loader {
        anchors.fill: parent
        active: root.hero && String(root.source) !== ""
        // qmllint disable unqualified
        sourceComponent: HeroImage {
            url: root.source
            style: root.style === "herodark" ? "dark" : "light"
            backdrop: root.backdrop
            standIn: root.standIn
        }
        // qmllint enable unqualified
    }
}
