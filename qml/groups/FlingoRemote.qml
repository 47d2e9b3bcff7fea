pragma ComponentBehavior: Bound
import QtQuick
import Qt5Compat.GraphicalEffects
import Oblanto.Components
import Oblanto.GroupModels

// The controller's remote: the touchpad with a tile per handed-over item and drawing, the button
// bars, and in the drawing layout the tool row and the drawing surface. Three layouts, one per
// touchpad state: minimized (the touchpad pushed down and covered), default (the bottom row; on an
// area not wider than tall only a bordered square) and draw.
Item {
    id: remoteView
    property DrawingRemote remote: null
    property RemoteActions actions: null
    // The hub's lists of handed-over items and drawings, oldest first, and its selection.
    property var components: []
    property var lineComponents: []
    property var selected: null
    // What the frosted backdrops blur.
    property Item backdrop: null

    readonly property string touchpadState: remote !== null ? remote.touchpadState : "default"
    readonly property real w: width
    readonly property real barHeight: 0.275 * 0.21 * w + 0.015 * w
    readonly property real padHeight: 0.45 * 0.0625 * 9 * w
    readonly property bool hasItems: components.length > 0 || lineComponents.length > 0
    // The tool row: its pickers 0.0441 W high, with the default padding around them.
    readonly property real toolRowHeight: 0.0441 * w + 16
    readonly property bool drawLayout: touchpadState === "draw"
    readonly property bool bottomLayout: touchpadState === "minimized" || (touchpadState === "default" && width > height)
    readonly property bool placeholderLayout: touchpadState === "default" && width <= height
    // The default layout enters from and leaves to the bottom edge: how far out it is, 0 in place,
    // 1 just below the edge. Moved in the animation the last toggle of the bars chose, linear for
    // the draw toggle and the default one (ease in and out) for the minimise arrow.
    property real rowOut: bottomLayout ? 0 : 1
    property real placeholderOut: placeholderLayout ? 0 : 1
    // On an area wider than tall the bottom row stays between default and minimized: the default
    // layout's touchpad goes down to the bottom edge as the touchpad is minimized, and comes back.
    // 0 in place, 1 lowered by all but the bars' height.
    property real padLowered: touchpadState === "minimized" ? 1 : 0
    readonly property string layoutAnimation: actions !== null ? actions.layoutAnimation : ""
    Behavior on rowOut {
        enabled: remoteView.layoutAnimation !== ""
        LayoutMove { linear: remoteView.layoutAnimation === "linear" }
    }
    Behavior on placeholderOut {
        enabled: remoteView.layoutAnimation !== ""
        LayoutMove { linear: remoteView.layoutAnimation === "linear" }
    }
    Behavior on padLowered {
        enabled: remoteView.layoutAnimation !== ""
        LayoutMove { linear: remoteView.layoutAnimation === "linear" }
    }

    // Default layout on an area that is not wider than tall.
    Rectangle {
        objectName: "remotePlaceholder"
        visible: remoteView.placeholderOut < 1
        anchors.centerIn: parent
        transform: Translate {
            y: remoteView.placeholderOut * (remoteView.height - (remoteView.height - 100) / 2)
        }
        width: 100
        height: 100
        color: remoteView.palette.windowText
        border.width: 1
        border.color: "black"
    }

    // Minimized and default: the bars and the touchpad at the bottom edge.
    Row {
        id: bottomRow
        objectName: "remoteBottomRow"
        visible: remoteView.rowOut < 1
        anchors.bottom: parent.bottom
        transform: Translate {
            y: remoteView.rowOut * bottomRow.height
        }
        anchors.horizontalCenter: parent.horizontalCenter
        Item {
            width: remoteView.w * 0.275
            height: remoteView.barHeight
            anchors.bottom: parent.bottom
            TranslucentBackground {
                anchors.fill: parent
                backdrop: remoteView.backdrop
            }
            FlingoLeftButtons {
                objectName: "leftButtons"
                anchors.fill: parent
                selected: remoteView.selected
                actions: remoteView.actions
                remote: remoteView.remote
            }
        }
        Item {
            width: remoteView.w * 0.45
            height: remoteView.padHeight
            anchors.bottom: parent.bottom
        }
        Item {
            width: remoteView.w * 0.275
            height: remoteView.barHeight
            anchors.bottom: parent.bottom
            TranslucentBackground {
                anchors.fill: parent
                backdrop: remoteView.backdrop
            }
            FlingoRightButtons {
                objectName: "rightButtons"
                anchors.fill: parent
                selected: remoteView.selected
                actions: remoteView.actions
                remote: remoteView.remote
                hasItems: remoteView.hasItems
            }
        }
    }

    // Draw: the tool row, the full-width touchpad and the bars, over the touchpad picture.
    Item {
        id: drawLayout
        objectName: "remoteDrawLayout"
        anchors.fill: parent
        visible: remoteView.touchpadState === "draw"
        Image {
            objectName: "drawLayoutPicture"
            anchors.fill: parent
            source: "pictures/touchpad_background.svg"
            fillMode: Image.Stretch
            sourceSize.width: 1600
            sourceSize.height: 900
        }
        Rectangle {
            anchors.fill: parent
            color: "#666666"
            opacity: 0.5
        }
        Column {
            anchors.centerIn: parent
            Rectangle {
                objectName: "toolRow"
                width: remoteView.w
                height: remoteView.toolRowHeight
                color: "#494949"
                Row {
                    id: tools
                    readonly property real h: 0.0441 * remoteView.w
                    anchors.centerIn: parent
                    height: h
                    ColorPickerView {
                        width: tools.h * 5
                        height: tools.h
                        colors: remoteView.remote !== null ? remoteView.remote.colors : []
                        selectedColor: remoteView.remote !== null ? remoteView.remote.color : "transparent"
                        onPicked: (value) => remoteView.remote.color = value
                    }
                    StrokeSelectionView {
                        width: tools.h * 3
                        height: tools.h
                        thicknesses: remoteView.remote !== null ? remoteView.remote.strokes : []
                        selectedThickness: remoteView.remote !== null ? remoteView.remote.lineWidth : 0
                        onPicked: (value) => remoteView.remote.lineWidth = value
                    }
                    ToolSelectionView {
                        width: tools.h * 7
                        height: tools.h
                        remote: remoteView.remote
                    }
                    BackgroundSelectionView {
                        width: tools.h * 3
                        height: tools.h
                        selectedBackground: remoteView.remote !== null ? remoteView.remote.background : "blur"
                        onPicked: (value) => remoteView.remote.background = value
                    }
                    SaveSelectionView {
                        height: tools.h
                        save: remoteView.remote !== null ? remoteView.remote.save : null
                    }
                }
            }
            // The touchpad lies here, over the column.
            Item {
                width: remoteView.w
                height: remoteView.w * 0.5625
            }
            Rectangle {
                width: remoteView.w
                height: remoteView.barHeight
                color: "#494949"
                Row {
                    FlingoLeftButtons {
                        width: remoteView.w * 0.275
                        height: remoteView.barHeight
                        selected: remoteView.selected
                        actions: remoteView.actions
                        remote: remoteView.remote
                    }
                    Item {
                        width: remoteView.w * 0.45
                        height: 1
                    }
                    FlingoRightButtons {
                        width: remoteView.w * 0.275
                        height: remoteView.barHeight
                        selected: remoteView.selected
                        actions: remoteView.actions
                        remote: remoteView.remote
                        hasItems: remoteView.hasItems
                    }
                }
            }
        }
    }

    // The touchpad, in the bottom row between the bars, pushed down when minimized; or full width
    // under the tool row in the drawing layout.
    Item {
        id: pad
        objectName: "touchpad"
        visible: remoteView.drawLayout || remoteView.rowOut < 1
        transform: Translate {
            y: remoteView.drawLayout ? 0 : remoteView.rowOut * pad.height
        }
        readonly property real drawTop: (remoteView.height - remoteView.toolRowHeight - remoteView.w * 0.5625
                                         - remoteView.barHeight) / 2 + remoteView.toolRowHeight
        x: remoteView.drawLayout ? 0 : remoteView.w * 0.275
        y: remoteView.drawLayout ? drawTop
                                 : remoteView.height - remoteView.padHeight
                                   + remoteView.padLowered * (remoteView.padHeight - remoteView.barHeight)
        width: remoteView.drawLayout ? remoteView.w : remoteView.w * 0.45
        height: remoteView.drawLayout ? remoteView.w * 0.5625 : remoteView.padHeight
        readonly property real r: height / 1.1 * 0.05
        readonly property real p: remoteView.drawLayout ? 0 : r
        // The frosted backing of the default layout, rounded at the top.
        RoundedCornersShape {
            id: backingShape
            anchors.fill: parent
            visible: false
            tl: 2 * pad.r
            tr: 2 * pad.r
        }
        TranslucentBackground {
            objectName: "touchpadBacking"
            anchors.fill: parent
            visible: remoteView.touchpadState === "default"
            backdrop: remoteView.backdrop
            layer.enabled: visible
            layer.effect: OpacityMask {
                maskSource: backingShape
            }
        }
        Item {
            id: area
            objectName: "touchpadArea"
            x: pad.p
            y: pad.p
            width: pad.width - 2 * pad.p
            height: pad.height - pad.p
            clip: true
            Image {
                objectName: "touchpadPicture"
                anchors.fill: parent
                source: "pictures/touchpad_background.svg"
                fillMode: Image.Stretch
                sourceSize.width: 1600
            sourceSize.height: 900
            }
            Rectangle {
                anchors.fill: parent
                color: "#666666"
                opacity: 0.5
            }
            Rectangle {
                objectName: "peerBackdrop"
                anchors.fill: parent
                readonly property string background: remoteView.remote !== null ? remoteView.remote.background : "blur"
                visible: background !== "blur"
                color: background === "white" ? "white" : "black"
            }
            // Drawn back to front as the hub's lists hold them, the drawings over the other items.
            Binding {
                target: remoteView.actions
                property: "componentItems"
                value: remoteView.components
            }
            Binding {
                target: remoteView.actions
                property: "lineItems"
                value: remoteView.lineComponents
            }
            Item {
                anchors.fill: parent
                Repeater {
                    model: remoteView.actions !== null ? remoteView.actions.componentTiles : null
                    delegate: FlingoComponent {
                        required property var item
                        required property int stack
                        objectName: "tile_" + (item !== null ? item.id : "")
                        z: stack
                        object: item
                        isSelected: remoteView.selected === item
                        actions: remoteView.actions
                        areaWidth: area.width
                        areaHeight: area.height
                    }
                }
            }
            Item {
                anchors.fill: parent
                Repeater {
                    model: remoteView.actions !== null ? remoteView.actions.lineTiles : null
                    delegate: FlingoComponent {
                        required property var item
                        required property int stack
                        objectName: "tile_" + (item !== null ? item.id : "")
                        z: stack
                        object: item
                        isSelected: remoteView.selected === item
                        actions: remoteView.actions
                        areaWidth: area.width
                        areaHeight: area.height
                        placements: remoteView.actions !== null ? remoteView.actions.placements : null
                    }
                }
            }
            DrawView {
                objectName: "drawView"
                anchors.fill: parent
                visible: remoteView.remote !== null && remoteView.remote.drawingActivated
                enabled: visible
                remote: remoteView.remote
            }
            Rectangle {
                anchors.fill: parent
                visible: remoteView.touchpadState === "minimized"
                color: Qt.rgba(1, 1, 1, 0.01)
            }
        }
    }
}
