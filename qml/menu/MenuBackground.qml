import QtQuick
import Oblanto.Components
import Oblanto.MenuModels

// The backdrop behind a menu: the hero picture of the slide that plays ("hero", frosted while it
// has none), the frosted pane ("translucent"), or nothing.
Item {
    id: bg
    required property MenuListModel menu
    property Item backdrop: null
    // The frosted pane covers what lies below it (the overlay's menu, which nothing fades).
    property bool opaque: false
    readonly property string type: menu !== null ? menu.backgroundType : ""
    clip: true

    // Only the backdrop shown is made: each holds blurs of its own.
    Loader {
        anchors.fill: parent
        active: bg.type === "hero" && String(bg.menu.heroPicture) !== ""
        // qmllint disable unqualified
        sourceComponent: HeroImage {
            url: bg.menu.heroPicture
            style: "light"
            backdrop: bg.backdrop
        }
        // qmllint enable unqualified
    }
    Loader {
        anchors.fill: parent
        active: bg.type === "translucent" || (bg.type === "hero" && String(bg.menu.heroPicture) === "")
        // qmllint disable unqualified
        sourceComponent: TranslucentBackground {
            backdrop: bg.backdrop
            opaque: bg.opaque
            sourceRect: Qt.rect(bg.x, bg.y, bg.width, bg.height)
        }
        // qmllint enable unqualified
    }
}
