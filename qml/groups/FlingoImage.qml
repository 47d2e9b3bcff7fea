import QtQuick
import Oblanto.GroupModels
import Oblanto.WidgetModels
import Oblanto.Widgets
import Oblanto.Components

// What a tile shows, mirrored as on the peer: its thumbnail when there is one; else a line tile
// its drawing with the resize handles while it is selected, any other kind its type glyph on a
// light ground; the selection frame around either.
Item {
    id: image
    property var object: null
    property bool isSelected: false
    // What sends the placements of a line tile's handles.
    property QtObject placements: null
    // What the drawing and the thumbnail are made with.
    property TileContents contents: null
    readonly property bool hasImage: thumbnail.hasImage
    readonly property string type: object !== null ? object.type : ""
    readonly property var glyphs: ({"website": "\ue610", "image": "\ue640", "video": "\ue652", "document": "\ue640",
                                    "camera": "\ue510", "line": "\ue241"})

    transform: [
        Rotation {
            origin.x: image.width / 2
            origin.y: image.height / 2
            axis { x: 1; y: 0; z: 0 }
            angle: image.object !== null && image.object.mirrorX !== 0 ? 180 : 0
        },
        Rotation {
            origin.x: image.width / 2
            origin.y: image.height / 2
            axis { x: 0; y: 1; z: 0 }
            angle: image.object !== null && image.object.mirrorY !== 0 ? 180 : 0
        }
    ]

    TileThumbnail {
        id: thumbnail
        objectName: "tileThumbnail"
        anchors.fill: parent
        object: image.object
        contents: image.contents
        selected: image.isSelected
    }
    // The drawing is made only while it is shown.
    LineTileDrawing {
        id: drawing
        contents: image.contents
        object: lineContent.visible ? image.object : null
    }
    Item {
        id: lineContent
        objectName: "lineTileContent"
        anchors.fill: parent
        visible: image.type === "line" && image.isSelected && !image.hasImage
        enabled: visible
        LineComponentView {
            objectName: "lineTileDrawing"
            // The tile's drawing is made as a line component, whatever the remote knows of kinds.
            model: drawing.model as LineViewModel
        }
        LineHandles {
            object: image.object
            placements: image.placements
        }
    }
    Rectangle {
        objectName: "tileGround"
        anchors.fill: parent
        visible: image.type !== "line" && !image.hasImage
        radius: image.width * 0.025
        color: Qt.rgba(1, 1, 1, 0.3)
        border.width: image.isSelected ? 1 : 0
        border.color: "white"
        PlainText {
            objectName: "tileGlyph"
            anchors.centerIn: parent
            text: image.glyphs[image.type] !== undefined ? image.glyphs[image.type] : ""
            font.family: "Tarvish"
            font.pixelSize: Math.max(1, Math.min(image.width, image.height) * 0.5)
            color: "white"
        }
    }
}
