pragma ComponentBehavior: Bound
import QtQuick
import Oblanto.GroupModels
import Oblanto.Components

// The tool palette: one button per drawing tool, white with a white outline for the tool in use
// while drawing is on, gray otherwise. The free-hand and pointer tools switch drawing on and off;
// a shape tool hands its shape to the peer at once.
Row {
    id: toolPalette
    property DrawingRemote remote: null
    readonly property var glyphs: ({"draw": "\ue241", "arrow": "\ue138", "line": "\ue180", "rectangle": "\ue163",
                                    "triangle": "\ue16b", "circle": "\ue165", "pointer": "\ue243"})

    Repeater {
        model: toolPalette.remote !== null ? toolPalette.remote.tools : []
        delegate: Item {
            id: button
            required property string modelData
            objectName: "tool_" + modelData
            readonly property bool active: toolPalette.remote !== null && toolPalette.remote.drawingActivated
                                           && toolPalette.remote.mode === modelData
            width: toolPalette.height
            height: toolPalette.height
            PlainText {
                anchors.centerIn: parent
                text: toolPalette.glyphs[button.modelData]
                font.family: "Tarvish"
                font.pixelSize: Math.max(1, toolPalette.height * 0.65)
                color: button.active ? "white" : "gray"
            }
            Rectangle {
                anchors.fill: parent
                radius: 6
                color: "transparent"
                border.width: 1
                border.color: button.active ? "white" : "transparent"
            }
            TapHandler {
                onTapped: toolPalette.remote.selectTool(button.modelData)
            }
        }
    }
}
