import QtQuick

// Over a menu component's list: a drag of 10 points or more scrolls the list with the pointer, a
// touch that moves less is a tap on the entry under it.
MouseArea {
    id: area
    required property ListView list
    signal tapped(int index)
    readonly property real slop: 10
    property point press
    property point last
    property bool moved: false
    preventStealing: true

    onPressed: (mouse) => {
        press = Qt.point(mouse.x, mouse.y)
        last = press
        moved = false
    }
    onPositionChanged: (mouse) => {
        if (!moved && Math.abs(mouse.x - press.x) < slop && Math.abs(mouse.y - press.y) < slop) return
        moved = true
        const dx = mouse.x - last.x
        const dy = mouse.y - last.y
        last = Qt.point(mouse.x, mouse.y)
        if (list.orientation === ListView.Horizontal) {
            list.contentX = clamp(list.contentX - dx, list.originX - list.leftMargin,
                                  list.originX + list.contentWidth + list.rightMargin - list.width)
        } else {
            list.contentY = clamp(list.contentY - dy, list.originY - list.topMargin,
                                  list.originY + list.contentHeight + list.bottomMargin - list.height)
        }
    }
    onReleased: (mouse) => {
        if (moved) return
        const p = mapToItem(list.contentItem, mouse.x, mouse.y)
        const item = list.itemAt(p.x, p.y)
        if (item !== null) tapped(item.index)
    }
    function clamp(v, low, high) {
        return Math.max(low, Math.min(v, Math.max(low, high)))
    }
}
