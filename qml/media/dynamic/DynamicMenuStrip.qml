pragma ComponentBehavior: Bound
import QtQuick
import Oblanto.ComponentModels
import Oblanto.MediaModels

// The thumbnails of a dynamic component's elements in a strip along its bottom, on a translucent
// pane (square pictures: a rounded mask needs shader effects, which the software renderer lacks). A drag scrolls the strip by the drag's increments (each rounded up to a whole point); a
// tap shows that element with the configured transition.
Item {
    id: strip
    property DynamicComponentViewModel model: null
    readonly property real h: height

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(1, 1, 1, 0.35)
    }

    Flickable {
        id: flick
        objectName: "menuFlick"
        anchors.fill: parent
        interactive: false
        contentWidth: row.width + 0.2 * strip.h
        contentHeight: height
        clip: true
        Row {
            id: row
            x: 0.1 * strip.h
            height: strip.h
            spacing: 0.1 * strip.h
            Repeater {
                model: strip.model ? strip.model.menuItems : []
                Item {
                    id: item
                    required property var modelData
                    required property int index
                    objectName: "menuItem" + index
                    height: 0.8 * strip.h
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    width: picture.status === Image.Ready && picture.implicitHeight > 0
                           ? height * picture.implicitWidth / picture.implicitHeight : height * 16 / 9
                    clip: true
                    Rectangle {
                        anchors.fill: parent
                        visible: picture.status !== Image.Ready
                        radius: 0.08 * strip.h
                        color: "white"
                        Text {
                            anchors.centerIn: parent
                            text: item.modelData.title
                            color: "black"
                            font.pixelSize: Math.max(1, strip.h / 5)
                        }
                    }
                    Image {
                        id: picture
                        anchors.fill: parent
                        asynchronous: true
                        fillMode: Image.PreserveAspectFit
                        source: item.modelData.preview
                    }
                }
            }
        }
    }

    // Drags scroll the strip itself; a press that does not move is a tap on the item below it.
    MouseArea {
        anchors.fill: parent
        property real startX: 0
        property real scrolled: 0
        property bool dragging: false
        onPressed: mouse => {
            startX = mouse.x
            scrolled = 0
            dragging = false
        }
        onPositionChanged: mouse => {
            if (!dragging && Math.abs(mouse.x - startX) < 10) return
            dragging = true
            const x = Math.ceil(mouse.x - startX)
            const dx = x - scrolled
            scrolled = x
            const most = Math.max(0, flick.contentWidth - flick.width)
            flick.contentX = Math.min(most, Math.max(0, flick.contentX - dx))
        }
        onReleased: mouse => {
            if (!dragging && strip.model) {
                const inRow = mapToItem(row, mouse.x, mouse.y)
                const hit = row.childAt(inRow.x, inRow.y)
                if (hit && hit.objectName.startsWith("menuItem"))
                    strip.model.showElement(parseInt(hit.objectName.substring(8)))
            }
            scrolled = 0
            dragging = false
        }
    }
}
