import QtQuick

// The look of the player's touch buttons: the label shrinks to 95 % while it is pressed.
Item {
    id: button
    property bool pressed: false
    default property alias label: holder.data
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        anchors.fill: parent
        scale: button.pressed ? 0.95 : 1.0
        Behavior on scale {
            NumberAnimation {
                duration: 50
                easing.type: Easing.Linear
            }
        }
    }
}
