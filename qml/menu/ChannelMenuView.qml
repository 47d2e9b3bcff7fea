import QtQuick
import Oblanto.MenuModels

// The channel menu: one vertically scrolling page with the channel bar at the top and one row of
// slide cards per program of the shown channel. A tap on another channel slides its programs in
// after 0.4 s; a drag scrolls what lies under the pointer; the vertical wheel over a row moves the
// page, the horizontal one stays in the row.
Item {
    id: menu
    objectName: "channelMenu"
    required property ChannelMenuModel channelMenu
    property double menuSize: 1
    property bool darkScheme: false
    readonly property var m: MenuLayout.channelMenu(width, height, menuSize)
    // Points a wheel notch (120 units) scrolls by.
    readonly property real wheelStep: 60

    // The rows of the channel that is left, copied while a switch is pending (drawn under the
    // backdrop, so unseen) and, once the new rows are in, frozen and faded out over them.
    ShaderEffectSource {
        id: leaving
        objectName: "leavingRows"
        // The page's window onto the rows (past their ends transparent): it does not depend on
        // how tall the rows are, so the rebuild cannot move it.
        readonly property rect shown: Qt.rect(0, page.contentY - rows.y, page.width, page.height)
        readonly property bool watching: menu.channelMenu !== null && menu.channelMenu.switchPending
        property bool fading: false
        property rect frozen
        width: page.width
        height: page.height
        sourceItem: rows
        sourceRect: fading ? frozen : shown
        live: watching && !fading
        visible: watching || fading
        z: fading ? 1 : 0
        SequentialAnimation {
            id: fadeOut
            onFinished: leaving.fading = false
            PauseAnimation { duration: 150 }
            NumberAnimation {
                target: leaving
                property: "opacity"
                from: 1
                to: 0
                duration: 250
                easing.type: Easing.OutQuad
            }
        }
        function freeze() {
            if (!watching) return
            frozen = shown
            opacity = 1
            fading = true
            fadeOut.restart()
        }
    }
    Connections {
        target: menu.channelMenu
        // Before the rows are rebuilt from the new channel: no frame lies between.
        function onChannelChanged() { leaving.freeze() }
    }

    Rectangle {
        anchors.fill: parent
        color: menu.darkScheme ? Qt.rgba(35 / 255, 35 / 255, 35 / 255, 1) : Qt.rgba(192 / 255, 200 / 255, 212 / 255, 1)
    }

    Flickable {
        id: page
        objectName: "channelPage"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: false
        clip: true

        // A drag on the page itself, away from the bar and the rows.
        ScrollGesture {
            id: pageGesture
            logAs: "channelMenu"
        }
        MouseArea {
            width: page.width
            height: Math.max(page.height, column.height)
            property point press
            property bool dragging: false
            onPressed: (mouse) => {
                press = mapToItem(menu, mouse.x, mouse.y)
                dragging = false
            }
            onPositionChanged: (mouse) => {
                const at = mapToItem(menu, mouse.x, mouse.y)
                const tx = at.x - press.x
                const ty = at.y - press.y
                if (!dragging && Math.sqrt(tx * tx + ty * ty) < 10) return
                dragging = true
                const d = pageGesture.change(tx, ty)
                menu.scrollPage(-d.y)
            }
            onReleased: if (dragging) pageGesture.end()
            onWheel: (wheel) => menu.scrollPage(-wheel.angleDelta.y / 120 * menu.wheelStep)
        }

        Column {
            id: column
            width: page.width

            Item {
                width: column.width
                height: bar.visible ? menu.m.topPadding + menu.m.barHeight : 0
                visible: menu.channelMenu !== null && menu.channelMenu.hasBar
                id: bar
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: menu.m.topPadding + (menu.m.barHeight - height) / 2
                    width: overview.barWidth
                    height: menu.m.pillHeight
                    radius: menu.m.pillRadius
                    color: Qt.rgba(142 / 255, 142 / 255, 147 / 255, 0.6)
                }
                ChannelOverview {
                    id: overview
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: menu.m.topPadding
                    width: menu.m.barWidth
                    height: menu.m.barHeight
                    channelMenu: menu.channelMenu
                    pageScroll: page
                }
            }

            Column {
                id: rows
                width: column.width
            Repeater {
                model: menu.channelMenu !== null ? menu.channelMenu.rows : []
                // qmllint disable unqualified
                delegate: Item {
                    id: rowItem
                    required property int index
                    required property MenuListModel modelData
                    objectName: "programRow" + index
                    width: menu.m.rowWidth
                    height: menu.m.rowHeight
                    // The rows of a new channel come in sideways.
                    opacity: 0
                    Component.onCompleted: enter.start()
                    ParallelAnimation {
                        id: enter
                        SequentialAnimation {
                            PauseAnimation { duration: 150 }
                            NumberAnimation {
                                target: rowItem
                                property: "opacity"
                                from: 0
                                to: 1
                                duration: 250
                                easing.type: Easing.OutQuad
                            }
                        }
                        SequentialAnimation {
                            PauseAnimation { duration: 150 }
                            NumberAnimation {
                                target: row
                                property: "x"
                                from: menu.channelMenu !== null ? menu.channelMenu.enterOffset : 50
                                to: 0
                                duration: 250
                                easing.type: Easing.OutQuad
                            }
                        }
                    }
                    MenuForeground {
                        id: row
                        width: parent.width
                        height: parent.height
                        menu: rowItem.modelData
                        pageScroll: page
                    }
                    // The vertical wheel over a row moves the page; the horizontal one the row.
                    MouseArea {
                        anchors.fill: parent
                        acceptedButtons: Qt.NoButton
                        onWheel: (wheel) => {
                            const dy = wheel.angleDelta.y
                            const dx = wheel.angleDelta.x
                            if (Math.abs(dy) >= Math.abs(dx)) menu.scrollPage(-dy / 120 * menu.wheelStep)
                            else row.scrollBy(dx / 120 * menu.wheelStep, 0)
                        }
                    }
                }
                // qmllint enable unqualified
            }
            }
        }
    }

    function scrollPage(dy) {
        page.contentY = Math.max(0, Math.min(page.contentY + dy, Math.max(0, page.contentHeight - page.height)))
    }
}
