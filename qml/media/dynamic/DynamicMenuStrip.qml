pragma ComponentBehavior: Bound
import QtQuick
import Oblanto.ComponentModels
import Oblanto.MediaModels
import Oblanto.MenuModels
import Oblanto.Components

// The thumbnails of a dynamic component's elements in a strip along its bottom, on a translucent
// pane, each with corners rounded by 0.08 of the strip's height. A drag scrolls the strip by the
// drag's increments (each rounded up to a whole point, both logged); a tap shows that element with
// the configured transition.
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
                    // Until its picture is there (and when it never comes) the thumbnail is the
                    // element's title, whole, on white as wide as the text.
                    width: picture.status === Image.Ready && picture.implicitHeight > 0
                           ? height * picture.implicitWidth / picture.implicitHeight : title.implicitWidth
                    clip: true
                    Rectangle {
                        objectName: "menuTitle"
                        anchors.fill: parent
                        visible: picture.status !== Image.Ready
                        radius: 0.08 * strip.h
                        color: "white"
                        PlainText {
                            id: title
                            anchors.centerIn: parent
                            text: item.modelData.title
                            color: "black"
                            font.pixelSize: Math.max(1, strip.h / 5)
                        }
                    }
                    // Drawn only through the rounded face below.
                    Image {
                        id: picture
                        anchors.fill: parent
                        visible: false
                        asynchronous: true
                        fillMode: Image.PreserveAspectFit
                        source: item.modelData.preview
                    }
                    // The picture painted into its rounded frame: painting clips where every
                    // renderer can, a mask would need shader effects, which the software
                    // renderer lacks.
                    Canvas {
                        id: face
                        objectName: "menuPicture"
                        anchors.fill: parent
                        visible: picture.status === Image.Ready
                        onPaint: {
                            const ctx = getContext("2d")
                            ctx.reset()
                            if (picture.status !== Image.Ready) return
                            const r = 0.08 * strip.h
                            ctx.beginPath()
                            ctx.roundedRect(0, 0, width, height, r, r)
                            ctx.clip()
                            ctx.drawImage(picture, 0, 0, width, height)
                        }
                        onImageLoaded: requestPaint()
                        onWidthChanged: requestPaint()
                        onHeightChanged: requestPaint()
                        Connections {
                            target: picture
                            function onStatusChanged() { face.requestPaint() }
                        }
                    }
                }
            }
        }
    }

    // Drags scroll the strip itself; a press that does not move is a tap on the item below it.
    ScrollGesture {
        id: gesture
        logAs: "thumbnailStrip"
    }
    MouseArea {
        anchors.fill: parent
        property point start
        property bool dragging: false
        onPressed: mouse => {
            start = Qt.point(mouse.x, mouse.y)
            dragging = false
        }
        onPositionChanged: mouse => {
            // Ten points in any direction make a drag: one up or down is no tap either.
            if (!dragging && !gesture.isDrag(mouse.x - start.x, mouse.y - start.y)) return
            dragging = true
            const d = gesture.change(mouse.x - start.x, mouse.y - start.y)
            const most = Math.max(0, flick.contentWidth - flick.width)
            flick.contentX = Math.min(most, Math.max(0, flick.contentX - d.x))
        }
        onReleased: mouse => {
            if (!dragging && strip.model) {
                const inRow = mapToItem(row, mouse.x, mouse.y)
                const hit = row.childAt(inRow.x, inRow.y)
                if (hit && hit.objectName.startsWith("menuItem"))
                    strip.model.showElement(parseInt(hit.objectName.substring(8)))
            }
            gesture.end()
            dragging = false
        }
        onCanceled: {
            gesture.end()
            dragging = false
        }
    }
}
