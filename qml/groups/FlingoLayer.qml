pragma ComponentBehavior: Bound
import QtQuick
import Oblanto.ComponentModels
import Oblanto.Components
import Oblanto.ComponentViews

// The layers other players handed to this screen, over the program: the frosted backdrop (with
// blurEnabled), a white or black cover, the handed-over layers in list order, and the drawings
// above them all. Empty, and nothing drawn, without layers and with the backdrop "blur".
Item {
    id: flingoLayer
    property FlingoViewModel model: null
    // What the frosted backdrop blurs.
    property Item backdrop: null

    readonly property bool covered: model !== null && (model.background === "white" || model.background === "black")
    readonly property bool hasContent: model !== null && (model.count > 0 || model.drawings.length > 0 || covered)
    visible: hasContent

    TranslucentBackground {
        anchors.fill: parent
        visible: flingoLayer.model !== null && flingoLayer.model.blurEnabled
        backdrop: flingoLayer.backdrop
    }
    Rectangle {
        objectName: "flingoCover"
        anchors.fill: parent
        visible: flingoLayer.covered
        color: flingoLayer.model !== null && flingoLayer.model.background === "white" ? "white" : "black"
    }
    Item {
        objectName: "flingoLayers"
        anchors.fill: parent
        Repeater {
            model: flingoLayer.model !== null ? flingoLayer.model.layers : []
            delegate: ComponentContentView {
                required property ComponentViewModel modelData
                componentModel: modelData
                slideWidth: flingoLayer.width
                slideHeight: flingoLayer.height
                backdrop: flingoLayer.backdrop
            }
        }
    }
    Item {
        objectName: "flingoDrawings"
        anchors.fill: parent
        Repeater {
            model: flingoLayer.model !== null ? flingoLayer.model.drawings : []
            delegate: ComponentContentView {
                required property ComponentViewModel modelData
                componentModel: modelData
                slideWidth: flingoLayer.width
                slideHeight: flingoLayer.height
            }
        }
    }
}
