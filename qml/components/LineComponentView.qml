import QtQuick
import Oblanto.ComponentModels

// A drawing handed over by another player, painted over the component's frame.
LineDrawingCanvas {
    objectName: "lineDrawing"
    anchors.fill: parent
}
