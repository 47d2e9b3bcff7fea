pragma ComponentBehavior: Bound
import QtQuick
import Oblanto.GroupModels
import Oblanto.Components

// The list of peer screens with their numbers, kind glyphs and the selected mark, between a
// header and the two mode tiles. Showing it makes every screen show its number; drags on the list
// become wheel events at the pointer.
Item {
    id: view
    property ScreenListModel screens: null
    readonly property real w: width
    readonly property real h: height

    Component.onCompleted: if (screens !== null) screens.shown()

    ScrollInjector {
        id: injector
    }

    Rectangle {
        id: panel
        anchors.centerIn: parent
        width: view.w
        height: view.h * 0.59
        radius: view.w * 0.1
        color: Qt.rgba(0, 0, 0, 0.4)
        clip: true
        // Presses inside the panel stay here, off the backdrop.
        MouseArea {
            anchors.fill: parent
        }

        Column {
            anchors.fill: parent
            Item {
                width: 1
                height: view.h * 0.005
            }
            Item {
                objectName: "screenHeader"
                width: parent.width
                height: view.h * 0.1
                Column {
                    anchors.centerIn: parent
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "\uf525"
                        font.family: "Tarvish"
                        font.bold: true
                        font.pixelSize: Math.max(1, view.h * 0.035)
                        color: "white"
                    }
                    Item {
                        width: 1
                        height: view.h * 0.0035
                    }
                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        Text {
                            anchors.bottom: parent.bottom
                            text: "Flingo"
                            font.bold: true
                            font.pixelSize: Math.max(1, view.h * 0.02)
                            color: "white"
                            bottomPadding: view.h * 0.00185
                            topPadding: view.h * 0.00185
                        }
                        Text {
                            anchors.bottom: parent.bottom
                            text: " to"
                            font.bold: true
                            font.pixelSize: Math.max(1, view.h * 0.026)
                            color: "cyan"
                            bottomPadding: view.h * 0.00185
                            topPadding: view.h * 0.00185
                        }
                        Text {
                            anchors.bottom: parent.bottom
                            text: " screens"
                            font.bold: true
                            font.pixelSize: Math.max(1, view.h * 0.02)
                            color: "white"
                            bottomPadding: view.h * 0.00185
                            topPadding: view.h * 0.00185
                        }
                    }
                }
            }
            ListView {
                id: list
                objectName: "screenList"
                width: parent.width
                height: panel.height - view.h * 0.205
                clip: true
                model: view.screens
                boundsBehavior: contentHeight > height ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
                // The list's own drags are wheel events, as a pointer gives them.
                interactive: false
                Rectangle {
                    anchors.fill: parent
                    z: -1
                    color: Qt.rgba(0, 0, 0, 0.25)
                }
                Component.onCompleted: if (view.screens !== null && view.screens.selectedRow >= 0)
                                           positionViewAtIndex(view.screens.selectedRow, ListView.Center)
                delegate: Item {
                    id: row
                    required property int index
                    required property string name
                    required property int number
                    required property string glyph
                    required property bool selected
                    required property bool separator
                    readonly property Item glyphItem: glyphText
                    objectName: "screenRow" + index
                    width: list.width
                    height: view.h * 0.044 + (separator ? 1 : 0)

                    Row {
                        id: content
                        height: view.h * 0.044
                        width: parent.width - view.w * 0.05
                        PlainText {
                            objectName: "screenNumber"
                            width: view.h * 0.04
                            height: parent.height
                            verticalAlignment: Text.AlignVCenter
                            horizontalAlignment: Text.AlignHCenter
                            text: row.number
                            font.pixelSize: Math.max(1, view.h * 0.022)
                            color: "white"
                        }
                        PlainText {
                            id: glyphText
                            objectName: "screenGlyph"
                            height: parent.height
                            verticalAlignment: Text.AlignVCenter
                            text: row.glyph
                            font.family: "Tarvish"
                            font.pixelSize: Math.max(1, view.h * 0.028)
                            color: "white"
                        }
                        Item {
                            width: view.w * 0.03
                            height: 1
                        }
                        PlainText {
                            objectName: "screenName"
                            height: parent.height
                            width: Math.min(implicitWidth, content.width - x - view.h * 0.03)
                            verticalAlignment: Text.AlignVCenter
                            text: row.name
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: Math.max(1, view.h * 0.022)
                            color: "white"
                        }
                        Text {
                            objectName: "screenSelectedMark"
                            visible: row.selected
                            height: parent.height
                            verticalAlignment: Text.AlignVCenter
                            text: "\ue198"
                            font.family: "Tarvish"
                            font.pixelSize: Math.max(1, view.h * 0.02)
                            color: "white"
                        }
                    }
                    Rectangle {
                        visible: row.separator
                        anchors.bottom: parent.bottom
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: view.w - view.h * 0.08
                        height: 1
                        color: "gray"
                    }
                }
                MouseArea {
                    objectName: "screenListDrag"
                    anchors.fill: parent
                    z: 1
                    property point press
                    property bool dragging: false
                    onPressed: (mouse) => {
                        press = Qt.point(mouse.x, mouse.y)
                        dragging = false
                        mouse.accepted = true
                    }
                    onPositionChanged: (mouse) => {
                        const tx = mouse.x - press.x
                        const ty = mouse.y - press.y
                        if (!dragging && Math.sqrt(tx * tx + ty * ty) < 10) return
                        dragging = true
                        injector.change(list, mouse.x, mouse.y, tx, ty)
                    }
                    onReleased: (mouse) => {
                        if (dragging) {
                            injector.end()
                            return
                        }
                        // A press that did not drag is a press on the row under it.
                        const at = mapToItem(list.contentItem, mouse.x, mouse.y)
                        const hit = list.itemAt(at.x, at.y)
                        if (hit === null) return
                        const g = hit.glyphItem
                        const onGlyph = g.contains(mapToItem(g, mouse.x, mouse.y))
                        view.screens.press(hit.index, onGlyph)
                    }
                    // A wheel (and a drag's wheel event) scrolls the list.
                    onWheel: (wheel) => {
                        const range = Math.max(0, list.contentHeight - list.height)
                        list.contentY = Math.max(list.originY, Math.min(list.originY + range,
                                                                         list.contentY - wheel.pixelDelta.y))
                        wheel.accepted = true
                    }
                }
            }
            Item {
                objectName: "modeBar"
                width: parent.width
                height: view.h * 0.1
                Row {
                    anchors.centerIn: parent
                    spacing: (parent.width - 2 * view.w * 0.38) / 3
                    ModeTile {
                        objectName: "whiteBoardTile"
                        tileWidth: view.w * 0.38
                        tileHeight: view.h * 0.07
                        glyph: "\ue244"
                        glyphSize: view.h * 0.037
                        label: "WhiteBoard"
                        labelSize: view.h * 0.02
                        onTapped: view.screens.whiteBoard()
                    }
                    ModeTile {
                        objectName: "remoteTile"
                        tileWidth: view.w * 0.38
                        tileHeight: view.h * 0.07
                        glyph: "\uf425"
                        glyphSize: view.h * 0.035
                        label: "Remote"
                        labelSize: view.h * 0.02
                        opacity: 0.3
                    }
                }
            }
        }
    }
}
