import QtQuick
import Oblanto.GroupModels
import Oblanto.Components

// The save button: the selected peer's screen with the drawings goes into the desktop folder. The
// icon turns half a turn every 0.5 s while the save runs and takes no tap then.
Item {
    id: saveButton
    property DrawingSave save: null
    readonly property bool loading: save !== null && save.loading
    width: height

    PlainText {
        id: icon
        objectName: "saveIcon"
        anchors.centerIn: parent
        text: saveButton.loading ? "\uf516" : "\uf508"
        font.family: "Tarvish"
        font.pixelSize: Math.max(1, saveButton.height * 0.85)
        color: "white"
        // Keeps its angle once the save is done.
        Behavior on rotation {
            NumberAnimation {
                duration: 500
                easing.type: Easing.Linear
            }
        }
    }
    Timer {
        interval: 500
        repeat: true
        running: saveButton.loading
        triggeredOnStart: true
        onTriggered: icon.rotation += 180
    }
    TapHandler {
        enabled: saveButton.save !== null && !saveButton.loading
        onTapped: saveButton.save.save()
    }
}
