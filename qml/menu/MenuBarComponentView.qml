import QtQuick
import Oblanto.MenuModels
import Oblanto.Components

// The "menubar" component: one row of white labels over the menu's entries, scrolled sideways by
// a drag of 10 points or more; a touch that moves less taps the label under it. The row follows
// the entries; a new headline is a new menu, whose row starts again at its beginning.
Item {
    id: bar
    objectName: "menuBar"
    property MenuBarViewModel model: null
    readonly property MenuListModel menu: model !== null ? model.settings : null
    readonly property var m: ComponentMenuLayout.bar(height, 0)
    Component.onCompleted: if (model !== null) model.buildMenu()
    readonly property string headline: menu !== null ? menu.headline : ""
    // Its beginning is before the leading inset (positioning at the first label would hide it).
    onHeadlineChanged: row.contentX = row.originX - row.leftMargin

    ListView {
        id: row
        objectName: "menuBarRow"
        anchors.fill: parent
        orientation: ListView.Horizontal
        interactive: false
        clip: true
        leftMargin: bar.m.leadingInset
        model: bar.menu
        // qmllint disable unqualified
        delegate: Item {
            id: label
            required property int index
            required property string name
            width: ComponentMenuLayout.bar(bar.height, measure.advanceWidth).labelWidth
            height: bar.height
            TextMetrics {
                id: measure
                font.pixelSize: Math.max(1, bar.m.fontSize)
                text: label.name
            }
            PlainText {
                anchors.centerIn: parent
                width: parent.width
                height: bar.m.labelHeight
                text: label.name
                color: "white"
                font.pixelSize: Math.max(1, bar.m.fontSize)
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        // qmllint enable unqualified
    }

    MenuTapOrDrag {
        anchors.fill: parent
        list: row
        logAs: "menuBar"
        onTapped: (index) => { if (bar.menu !== null) bar.menu.tap(index) }
    }
}
