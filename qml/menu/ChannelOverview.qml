import QtQuick
import Oblanto.MenuModels
import Oblanto.Components

// The bar of the channel menu: the channel and its sibling channels side by side, the marked one
// on a grey capsule. A tap on a label marks it and switches the menu 0.4 s later; a drag scrolls
// the bar sideways (and the page up and down).
Item {
    id: overview
    objectName: "channelOverview"
    required property ChannelMenuModel channelMenu
    property Flickable pageScroll: null
    readonly property real barWidth: channelMenu !== null ? channelMenu.barWidth(height, width) : 0
    readonly property real labelHeight: 0.51 * height

    Flickable {
        id: bar
        objectName: "channelBar"
        x: Math.max(0, (overview.width - overview.barWidth) / 2)
        width: overview.width - 2 * x
        height: overview.height
        contentWidth: row.width + 0.1 * overview.labelHeight
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: false
        clip: true

        Row {
            id: row
            x: 0.1 * overview.labelHeight
            height: bar.height
            Repeater {
                model: overview.channelMenu !== null ? overview.channelMenu.channelNames : []
                // qmllint disable unqualified
                delegate: Item {
                    id: label
                    required property int index
                    required property string modelData
                    objectName: "channelLabel" + index
                    width: overview.channelMenu !== null ? overview.channelMenu.labelWidth(index, overview.height) : 0
                    height: overview.labelHeight
                    anchors.verticalCenter: parent.verticalCenter
                    // The mark jumps from label to label, without an animation.
                    Rectangle {
                        anchors.fill: parent
                        radius: height / 2
                        color: "#8e8e93"
                        visible: overview.channelMenu !== null && overview.channelMenu.selectedIndex === label.index
                    }
                    PlainText {
                        anchors.fill: parent
                        text: label.modelData
                        color: "white"
                        font.pixelSize: Math.max(1, 0.5 * parent.height)
                        font.weight: Font.DemiBold
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        maximumLineCount: 1
                    }
                }
                // qmllint enable unqualified
            }
        }
    }

    ScrollGesture {
        id: gesture
        logAs: "overview"
    }
    MouseArea {
        anchors.fill: parent
        preventStealing: true
        property point press
        property bool dragging: false
        onPressed: (mouse) => {
            press = Qt.point(mouse.x, mouse.y)
            dragging = false
        }
        onPositionChanged: (mouse) => {
            const tx = mouse.x - press.x
            const ty = mouse.y - press.y
            if (!dragging && !gesture.isDrag(tx, ty)) return
            dragging = true
            const d = gesture.change(tx, ty)
            bar.contentX = Math.max(0, Math.min(bar.contentX - d.x, Math.max(0, bar.contentWidth - bar.width)))
            if (overview.pageScroll !== null) {
                const p = overview.pageScroll
                p.contentY = Math.max(0, Math.min(p.contentY - d.y, Math.max(0, p.contentHeight - p.height)))
            }
        }
        onReleased: (mouse) => {
            if (dragging) {
                gesture.end()
                return
            }
            const at = mapToItem(row, mouse.x, mouse.y)
            const hit = row.childAt(at.x, at.y)
            if (hit !== null && hit.index !== undefined) overview.channelMenu.tapChannel(hit.index)
        }
    }
}
