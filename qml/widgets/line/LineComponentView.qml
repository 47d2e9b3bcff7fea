import QtQuick
import Oblanto.ComponentModels
import Oblanto.WidgetModels

// A drawing handed over by another player, painted over the component's frame.
LineDrawingCanvas {
    objectName: "lineDrawing"
    anchors.fill: parent
}
