import QtQuick
import Oblanto.Components
import Oblanto.MenuModels

// The backdrop behind a menu: the hero picture of the slide that plays ("hero", frosted while it
// has none), the frosted pane ("translucent"), or nothing.
Item {
    id: bg
    required property MenuListModel menu
    property Item backdrop: null
    readonly property string type: menu !== null ? menu.backgroundType : ""
    clip: true

    HeroImage {
        anchors.fill: parent
        visible: bg.type === "hero" && String(bg.menu.heroPicture) !== ""
        url: visible ? bg.menu.heroPicture : ""
        style: "light"
        backdrop: bg.backdrop
    }
    TranslucentBackground {
        anchors.fill: parent
        visible: bg.type === "translucent" || (bg.type === "hero" && String(bg.menu.heroPicture) === "")
        backdrop: bg.backdrop
        sourceRect: Qt.rect(bg.x, bg.y, bg.width, bg.height)
    }
}
