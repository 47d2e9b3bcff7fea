import QtQuick
import Oblanto.Playback
import Oblanto.Components

// The notification set through the local API: headline and text on a dark panel at the top of
// the player, faded in and out.
Item {
    id: overlay
    property PlayerNotification notification: null
    readonly property string headline: notification ? notification.headline : ""
    readonly property string message: notification ? notification.text : ""

    readonly property bool wanted: notification !== null && notification.shown
                                   && (headline.length > 0 || message.length > 0)
    visible: opacity > 0
    opacity: wanted ? 1 : 0
    onWantedChanged: if (wanted) panelLayer.active = true
    Behavior on opacity {
        NumberAnimation {
            duration: 250
        }
    }

    // The panel and its texts are made when a notification first comes, then kept: a player that
    // shows none never lays their fonts out, and none is on the way to the first frame.
    Loader {
        id: panelLayer
        anchors.fill: parent
        active: overlay.wanted
        // qmllint disable unqualified
        sourceComponent: Item {
            Rectangle {
                id: panel
                objectName: "notificationPanel"
                anchors.top: parent.top
                anchors.topMargin: overlay.height * 0.04
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width * 0.8, Math.max(headlineText.implicitWidth, bodyText.implicitWidth)
                                + bell.width + 3 * padding)
                height: Math.max(column.implicitHeight, bell.height) + 2 * padding
                radius: padding / 2
                color: "#e0202020"
                property real padding: Math.max(8, overlay.height * 0.02)

                Image {
                    id: bell
                    objectName: "notificationBell"
                    x: panel.padding
                    y: panel.padding
                    width: Math.max(24, overlay.height * 0.06)
                    height: width
                    sourceSize.width: width
                    sourceSize.height: height
                    fillMode: Image.PreserveAspectFit
                    source: "qrc:/Oblanto/App/notification_bell.svg"
                }

                Column {
                    id: column
                    x: bell.x + bell.width + panel.padding
                    y: panel.padding
                    width: panel.width - bell.width - 3 * panel.padding
                    spacing: panel.padding / 2

                    PlainText {
                        id: headlineText
                        objectName: "notificationHeadline"
                        width: parent.width
                        visible: text.length > 0
                        text: overlay.headline
                        color: "white"
                        font.bold: true
                        font.pixelSize: Math.max(14, overlay.height * 0.035)
                        wrapMode: Text.Wrap
                    }
                    PlainText {
                        id: bodyText
                        objectName: "notificationText"
                        width: parent.width
                        visible: text.length > 0
                        text: overlay.message
                        color: "white"
                        font.pixelSize: Math.max(12, overlay.height * 0.028)
                        wrapMode: Text.Wrap
                        maximumLineCount: 12
                        elide: Text.ElideRight
                    }
                }
            }
        }
        // qmllint enable unqualified
    }
}
