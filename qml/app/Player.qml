import QtQuick

// The root view of the player: black behind the content, which is sized, placed and rotated by
// the display settings of the first display.
Item {
    id: player
    required property QtObject display
    // Set through the local API, added to the display rotation.
    property real extraRotation: 0

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    Item {
        id: content
        objectName: "playerContent"
        x: player.display.fullscreen ? 0 : player.display.originX
        y: player.display.fullscreen ? 0 : player.display.originY
        width: player.display.fullscreen || player.display.width < 0 ? player.width
                                                                     : player.display.width / Screen.devicePixelRatio
        height: player.display.fullscreen || player.display.height < 0 ? player.height
                                                                       : player.display.height / Screen.devicePixelRatio
        rotation: player.display.rotation + player.extraRotation
        clip: true
    }
}
