import QtQuick
import Qt5Compat.GraphicalEffects
import Oblanto.Components
import Oblanto.MenuModels

// The "listview" component: the headline over a list of rows on frosted panes, each with the
// blocks the columns ask for (the preview, the name with its comment, the duration at the end),
// each row clipped to its rounded corners. A
// drag of 10 points or more scrolls the list; a press released without one plays the row's entry,
// the row drawn at 95 % while it is held.
Item {
    id: view
    objectName: "listView"
    property ListViewViewModel model: null
    property Item backdrop: null
    readonly property MenuListModel menu: model !== null ? model.settings : null
    readonly property var columns: model !== null ? model.columns : []
    readonly property var v: ComponentMenuLayout.list(width, height)
    Component.onCompleted: if (model !== null) model.buildMenu()
    // A new headline is a new menu: its list starts again at the top.
    readonly property string headline: menu !== null ? menu.headline : ""
    onHeadlineChanged: list.positionViewAtBeginning()

    Column {
        x: view.v.margin
        y: view.v.margin
        width: Math.max(0, view.width - 2 * view.v.margin)
        height: Math.max(0, view.height - 2 * view.v.margin)
        spacing: view.v.margin

        PlainText {
            id: headline
            objectName: "listHeadline"
            visible: view.menu !== null && view.menu.headlineVisible
            width: parent.width
            text: view.menu !== null ? view.menu.headline : ""
            font.pixelSize: Math.max(1, view.v.headlineFontSize)
            font.bold: true
            color: "black"
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
        }

        ListView {
            id: list
            objectName: "listRows"
            width: parent.width
            height: Math.max(0, parent.height - (headline.visible ? headline.height + parent.spacing : 0))
            readonly property var r: ComponentMenuLayout.row(height, view.menu !== null ? view.menu.rowHeight : 1)
            spacing: r.spacing
            interactive: false
            clip: true
            model: view.menu
            // qmllint disable unqualified
            delegate: TouchableButtonstyle {
                id: entry
                required property int index
                required property string name
                required property string comment
                required property string duration
                required property url iconUrl
                width: list.width
                height: list.r.rowHeight
                pressed: tapArea.pressedIndex === index

                Item {
                    id: row
                    width: entry.width
                    height: entry.height
                    layer.enabled: list.r.cornerRadius > 0
                    layer.effect: OpacityMask {
                        maskSource: Rectangle {
                            width: row.width
                            height: row.height
                            radius: list.r.cornerRadius
                        }
                    }
                    TranslucentBackground {
                        anchors.fill: parent
                        backdrop: view.backdrop
                    }
                    Row {
                        anchors.fill: parent
                        anchors.rightMargin: list.r.inset
                        Image {
                            visible: view.columns.indexOf("preview") >= 0
                            width: visible ? height * 16 / 9 : 0
                            height: parent.height
                            source: visible ? entry.iconUrl : ""
                            asynchronous: true
                            cache: false
                            fillMode: Image.PreserveAspectFit
                            sourceSize.height: Math.max(1, height)
                        }
                        Column {
                            visible: view.columns.indexOf("name") >= 0
                            anchors.verticalCenter: parent.verticalCenter
                            leftPadding: list.r.inset
                            PlainText {
                                text: entry.name
                                font.pixelSize: Math.max(1, list.r.fontSize)
                                font.bold: true
                                color: "black"
                            }
                            PlainText {
                                visible: entry.comment !== ""
                                text: entry.comment
                                font.pixelSize: Math.max(1, list.r.commentFontSize)
                                font.weight: Font.Medium
                                color: Qt.rgba(0, 0, 0, 0.7)
                            }
                        }
                    }
                    PlainText {
                        visible: view.columns.indexOf("duration") >= 0
                        anchors.right: parent.right
                        anchors.rightMargin: list.r.inset
                        anchors.verticalCenter: parent.verticalCenter
                        text: entry.duration
                        font.pixelSize: Math.max(1, list.r.fontSize)
                        font.bold: true
                        color: "black"
                    }
                }
            }
            // qmllint enable unqualified
        }
    }

    MenuTapOrDrag {
        id: tapArea
        objectName: "listTapArea"
        x: list.x + view.v.margin
        y: list.y + view.v.margin
        width: list.width
        height: list.height
        list: list
        logAs: "listView"
        property int pressedIndex: -1
        onPressedChanged: {
            if (!pressed) {
                pressedIndex = -1
                return
            }
            const p = mapToItem(list.contentItem, press.x, press.y)
            const item = list.itemAt(p.x, p.y)
            pressedIndex = item !== null ? item.index : -1
        }
        onMovedChanged: if (moved) pressedIndex = -1
        onTapped: (index) => { if (view.menu !== null) view.menu.tap(index) }
    }
}
