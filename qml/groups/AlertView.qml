import QtQuick
import Oblanto.GroupModels
import Oblanto.Components

// The hand-over's confirmation alert over the whole player while its controller shows it: the
// title, the message and the default button, which empties the alert and runs its action.
Item {
    id: alertView
    property AlertController controller: null
    readonly property bool shown: controller !== null && controller.flingoAlert
    visible: shown
    onShownChanged: if (shown) content.active = true

    // What it shows is made when the alert first comes, then kept: a player that never hands over
    // never lays its texts out, and none is on the way to the first frame.
    Loader {
        id: content
        anchors.fill: parent
        active: alertView.shown
        // qmllint disable unqualified
        sourceComponent: Item {
            // The alert is modal: what lies under it takes no press while it shows.
            MouseArea {
                anchors.fill: parent
                enabled: alertView.shown
            }
            Rectangle {
                anchors.fill: parent
                color: Qt.rgba(0, 0, 0, 0.4)
            }
            Rectangle {
                id: box
                objectName: "alertBox"
                anchors.centerIn: parent
                width: Math.min(alertView.width * 0.8, 420)
                height: column.implicitHeight + 40
                radius: 14
                color: "#f2f2f2"
                Column {
                    id: column
                    anchors.centerIn: parent
                    width: box.width - 40
                    spacing: 12
                    PlainText {
                        objectName: "alertTitle"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: alertView.controller !== null ? alertView.controller.title : ""
                        font.bold: true
                        font.pixelSize: 18
                    }
                    PlainText {
                        objectName: "alertMessage"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: alertView.controller !== null ? alertView.controller.message : ""
                        font.pixelSize: 15
                    }
                    Rectangle {
                        objectName: "alertDefaultButton"
                        width: parent.width
                        height: 44
                        radius: 8
                        color: "#007aff"
                        PlainText {
                            anchors.centerIn: parent
                            text: alertView.controller !== null && alertView.controller.buttonText !== ""
                                  ? alertView.controller.buttonText : "OK"
                            color: "white"
                            font.bold: true
                            font.pixelSize: 16
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: alertView.controller.pressed(true)
                        }
                    }
                }
            }
        }
        // qmllint enable unqualified
    }
}
