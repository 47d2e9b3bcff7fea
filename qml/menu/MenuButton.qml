import QtQuick

// The on-screen menu button: its picture stretched over the strip it is given; a tap opens,
// climbs or closes the menu levels.
Image {
    id: button
    objectName: "menuButton"
    signal pressed()
    source: "qrc:/Oblanto/Menu/MenuButton.png"
    fillMode: Image.Stretch
    MouseArea {
        anchors.fill: parent
        onClicked: button.pressed()
    }
}
