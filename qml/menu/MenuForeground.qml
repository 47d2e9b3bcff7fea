import QtQuick
import Oblanto.MenuModels

// A menu's headline and its scrolling row (or column) of picture cards. A drag scrolls the cards
// by the pointer's movement (a vertical one moves `pageScroll` instead when it is set and the row
// runs sideways); a tap on a card is the entry's tap.
Item {
    id: fg
    required property MenuListModel menu
    // The page that a vertical drag over a sideways row moves (the channel menu's).
    property Flickable pageScroll: null
    readonly property bool vertical: menu !== null && menu.vertical
    readonly property real rowHeight: menu !== null ? menu.rowHeight : 1
    readonly property bool headlineAbove: menu !== null && menu.headlineVisible && !vertical
    readonly property var hl: MenuLayout.headline(height, rowHeight)

    MenuHeadline {
        visible: fg.headlineAbove
        x: fg.hl.leading
        y: fg.hl.top
        width: Math.max(0, fg.width - x)
        height: fg.hl.height
        text: fg.menu !== null ? fg.menu.headline : ""
    }

    ListView {
        id: list
        objectName: "menuList"
        y: fg.headlineAbove ? fg.hl.top + fg.hl.height : 0
        width: fg.width
        height: Math.max(0, fg.height - y)
        orientation: fg.vertical ? ListView.Vertical : ListView.Horizontal
        readonly property var g: MenuLayout.grid(height, fg.rowHeight)
        spacing: g.spacing
        leftMargin: fg.vertical ? 0 : g.insetLeftRight
        rightMargin: fg.vertical ? 0 : g.insetLeftRight
        topMargin: fg.vertical ? g.insetTopBottom : g.insetTopBottom
        bottomMargin: g.insetTopBottom
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: fg.vertical ? Flickable.VerticalFlick : Flickable.HorizontalFlick
        clip: true
        // The cards flow into lines across the scrolling: one card per line at full height, several
        // when the menu is "multirow".
        readonly property real across: fg.vertical ? width - 2 * g.insetLeftRight : height - 2 * g.insetTopBottom
        readonly property var lines: fg.menu !== null && fg.menu.count >= 0 ? fg.menu.lines(across, g.cardHeight, g.spacing)
                                                                           : []
        model: lines.length
        // The headline of a vertical grid is the list's header.
        header: fg.vertical && fg.menu !== null && fg.menu.headlineVisible ? verticalHeader : null
        // qmllint disable unqualified
        delegate: Item {
            id: line
            required property int index
            readonly property var span: list.lines[index] ?? [0, 0]
            x: fg.vertical ? list.g.insetLeftRight : 0
            width: cards.width
            height: cards.height
            Grid {
                id: cards
                columns: fg.vertical ? Math.max(1, line.span[1]) : 1
                spacing: list.g.spacing
                Repeater {
                    id: inLine
                    model: line.span[1]
                    delegate: Item {
                        id: card
                        required property int index
                        readonly property int entry: line.span[0] + index
                        readonly property var shown: fg.menu !== null ? fg.menu.entry(entry) : ({})
                        height: list.g.cardHeight
                        width: MenuLayout.cardWidth(height, shown.aspectRatio ?? 16 / 9)
                        PosterCard {
                            anchors.fill: parent
                            name: card.shown.name ?? ""
                            iconUrl: card.shown.iconUrl ?? ""
                            labelVisible: fg.menu !== null && fg.menu.iconLabelVisible
                        }
                    }
                }
            }
            // The entry under a point of the line, or -1.
            function entryAt(px, py) {
                for (let k = 0; k < inLine.count; ++k) {
                    const c = inLine.itemAt(k)
                    if (c === null) continue
                    const p = c.mapFromItem(line, px, py)
                    if (p.x >= 0 && p.y >= 0 && p.x < c.width && p.y < c.height) return line.span[0] + k
                }
                return -1
            }
        }

        Component {
            id: verticalHeader
            Item {
                width: list.width
                height: list.height / 9
                MenuHeadline {
                    x: MenuLayout.headerTextInset(parent.height)
                    width: parent.width - x
                    height: parent.height
                    text: fg.menu !== null ? fg.menu.headline : ""
                }
            }
        }
        // qmllint enable unqualified
    }

    ScrollGesture {
        id: gesture
    }

    // Above the cards: the drag scrolls them, a press and release without a drag taps a card.
    MouseArea {
        id: drag
        objectName: "menuDragArea"
        anchors.fill: list
        preventStealing: true
        property point press
        property point last
        property bool moved: false
        onPressed: (mouse) => {
            press = Qt.point(mouse.x, mouse.y)
            last = press
            moved = false
        }
        onPositionChanged: (mouse) => {
            if (!gesture.gridStep(press.x, press.y, mouse.x, mouse.y)) return
            const dx = mouse.x - last.x
            const dy = mouse.y - last.y
            last = Qt.point(mouse.x, mouse.y)
            if (Math.abs(mouse.x - press.x) >= 10 || Math.abs(mouse.y - press.y) >= 10) moved = true
            fg.scrollBy(dx, dy)
        }
        onReleased: (mouse) => {
            if (moved) return
            const cx = mouse.x + list.contentX
            const cy = mouse.y + list.contentY
            const line = list.itemAt(cx, cy)
            if (line === null || fg.menu === null) return
            const entry = line.entryAt(cx - line.x, cy - line.y)
            if (entry >= 0) fg.menu.tap(entry)
        }
    }

    // Scrolls the cards by a pointer movement: the content follows the pointer.
    function scrollBy(dx, dy) {
        if (vertical) {
            list.contentY = clamp(list.contentY - dy, list.originY - list.topMargin,
                                  list.originY + list.contentHeight + list.bottomMargin - list.height)
            return
        }
        list.contentX = clamp(list.contentX - dx, list.originX - list.leftMargin,
                              list.originX + list.contentWidth + list.rightMargin - list.width)
        if (pageScroll !== null) {
            pageScroll.contentY = clamp(pageScroll.contentY - dy, 0,
                                        pageScroll.contentHeight - pageScroll.height)
        }
    }
    function clamp(v, low, high) {
        return Math.max(low, Math.min(v, Math.max(low, high)))
    }
}
