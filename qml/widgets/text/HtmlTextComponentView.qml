import QtQuick
import Oblanto.ComponentModels
import Oblanto.WidgetModels

// HTML text laid out in design pixels (the program's resolution times the component's size) and
// scaled to the real frame: the model's corrected rich text, placed by its vertical alignment
// inside the padding; an input component shows it in an editable field instead.
Item {
    id: root
    required property HTMLTextViewModel model
    anchors.fill: parent
    clip: true

    readonly property real designW: Math.max(1, model.designWidth * model.width)
    readonly property real designH: Math.max(1, model.designHeight * model.height)
    readonly property real pad: Math.floor(model.designWidth * model.padding)

    HtmlTextCanvas {
        objectName: "htmlText"
        anchors.fill: parent
        visible: !root.model.isInput
        model: root.model
        designWidth: root.designW
        designHeight: root.designH
        padding: root.pad
    }

    Item {
        objectName: "htmlInputSpace"
        visible: root.model.isInput
        width: root.designW
        height: root.designH
        transform: Scale {
            xScale: root.width / root.designW
            yScale: root.height / root.designH
        }
        TextEdit {
            objectName: "htmlInput"
            anchors.fill: parent
            textFormat: TextEdit.RichText
            wrapMode: TextEdit.Wrap
            selectByMouse: true
            // The corrected text as HTML is made only for an input.
            text: root.model.isInput ? root.model.htmlText : ""
        }
    }
}
