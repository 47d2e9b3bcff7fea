import QtQuick
import Oblanto.ComponentModels
import Oblanto.Components
import Qt5Compat.GraphicalEffects

// A round close button that stops its component, and reports its own frame to the component's
// model in the coordinates of `space` (the item whose coordinates the model's touches come in;
// the scene's without one), so a touch delivered to the model on the button stops the component
// too. A hidden button reports nothing.
Item {
    id: closeButton
    property ComponentViewModel model: null
    property real closeButtonSize: 40
    property Item space: null
    width: closeButtonSize
    height: closeButtonSize

    // The frame goes to the component's close frame, where the first close button reporting wins.
    FrameReportingBackground {
        space: closeButton.space
        report: closeButton.model !== null ? closeButton.model.handOver.closeFrame : null
    }

    TouchableButtonstyle {
        anchors.fill: parent
        pressed: tap.pressed
        layer.enabled: true
        layer.effect: DropShadow {
            color: Qt.rgba(0, 0, 0, 0.5)
            radius: 10
            samples: 21
        }
        Item {
            width: closeButton.width
            height: closeButton.height
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: "white"
                opacity: 0.8
            }
            Text {
                anchors.centerIn: parent
                text: "\ue903"
                font.family: "Tarvish"
                font.pixelSize: Math.max(1, closeButton.closeButtonSize / 2)
                color: "#b2b2b2"
            }
        }
    }
    TapHandler {
        id: tap
        onTapped: if (closeButton.model !== null) closeButton.model.handOver.close()
    }
}
