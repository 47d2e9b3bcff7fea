import QtQuick
import Oblanto.Playback
import Oblanto.Components

// The screen's number in white digits on a black disc at the top-left corner of the area, while
// the player is asked to identify itself. The disc's side is a tenth of the area's larger side.
Item {
    id: root
    property FrontViewStates states: null
    readonly property bool shown: states !== null && states.identifying
    onShownChanged: if (shown) content.active = true
    readonly property real side: 0.1 * Math.max(width, height)
    // A small margin of the kind a view framework puts around a badge.
    readonly property real margin: 16

    // The disc and its digits are made when the player is first asked to identify itself, then
    // kept: none is on the way to the first frame.
    Loader {
        id: content
        anchors.fill: parent
        active: root.shown
        // qmllint disable unqualified
        sourceComponent: Item {
            Rectangle {
                objectName: "identificationBadge"
                visible: root.shown
                x: root.margin
                y: root.margin
                width: root.side
                height: root.side
                radius: root.side / 2
                color: "black"

                PlainText {
                    anchors.fill: parent
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: "white"
                    font.pixelSize: Math.max(1, root.side * 0.5)
                    text: root.shown ? root.states.identificationText : ""
                }
            }
        }
        // qmllint enable unqualified
    }
}
