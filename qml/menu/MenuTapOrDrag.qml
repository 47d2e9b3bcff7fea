import QtQuick
import Oblanto.MenuModels

// Over a menu component's list: a drag of 10 points or more scrolls the list with the pointer, in
// whole points, a touch that moves less is a tap on the entry under it. `logAs` names the view
// whose drag lines the steps write.
MouseArea {
    id: area
    required property ListView list
    property alias logAs: gesture.logAs
    signal tapped(int index)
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
        if (!moved && !gesture.isDrag(mouse.x - press.x, mouse.y - press.y)) return
        moved = true
        const step = gesture.change(mouse.x - press.x, mouse.y - press.y)
        const dx = step.x
        const dy = step.y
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
        gesture.end()
        if (moved) return
        const p = mapToItem(list.contentItem, mouse.x, mouse.y)
        const item = list.itemAt(p.x, p.y)
        if (item !== null) tapped(item.index)
    }
    onCanceled: gesture.end()
    ScrollGesture {
        id: gesture
    }
    function clamp(v, low, high) {
        return Math.max(low, Math.min(v, Math.max(low, high)))
    }
}
