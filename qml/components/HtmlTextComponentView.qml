import QtQuick
import Oblanto.ComponentModels

// HTML text laid out in design pixels (the program's resolution times the component's size) and
// scaled to the real frame: rich text of the model's document, placed by its vertical alignment
// inside the padding; an input component shows it in an editable field instead.
Item {
    id: root
    required property HTMLTextViewModel model
    anchors.fill: parent
    clip: true

    readonly property real designW: Math.max(1, model.designWidth * model.width)
    readonly property real designH: Math.max(1, model.designHeight * model.height)
    readonly property real pad: Math.floor(model.designWidth * model.padding)

    Item {
        objectName: "htmlDesignSpace"
        width: root.designW
        height: root.designH
        transform: Scale {
            xScale: root.width / root.designW
            yScale: root.height / root.designH
        }

        Text {
            id: label
            objectName: "htmlText"
            visible: !root.model.isInput && root.model.hasHtml
            x: root.pad
            width: Math.max(0, root.designW - 2 * root.pad)
            y: root.model.verticalAlignment === "middle" ? (root.designH - implicitHeight) / 2
             : root.model.verticalAlignment === "bottom" ? root.designH - implicitHeight - root.pad
             : root.pad
            textFormat: Text.RichText
            wrapMode: Text.Wrap
            text: root.model.htmlText
        }

        TextEdit {
            objectName: "htmlInput"
            visible: root.model.isInput
            anchors.fill: parent
            textFormat: TextEdit.RichText
            wrapMode: TextEdit.Wrap
            selectByMouse: true
            text: root.model.htmlText
        }
    }
}
