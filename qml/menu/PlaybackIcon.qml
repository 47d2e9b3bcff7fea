import QtQuick
import Oblanto.Components

// The playback badge's glyph: the icon of the player state in the badges' gray. In the web
// fallback of the home page it pulses between full and half opacity, 2 s each way; a change of
// state starts it afresh.
PlainText {
    id: icon
    property string playerState
    property string glyph
    property bool pulses: false
    property real fontSize: 1

    text: glyph
    font.family: "Tarvish"
    font.pixelSize: Math.max(1, fontSize)
    color: "#606162"
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter

    function restartPulse() {
        pulse.stop()
        icon.opacity = 1
        if (icon.pulses) pulse.start()
    }
    onPlayerStateChanged: restartPulse()
    onPulsesChanged: restartPulse()
    Component.onCompleted: restartPulse()

    SequentialAnimation {
        id: pulse
        loops: Animation.Infinite
        NumberAnimation {
            target: icon
            property: "opacity"
            from: 1
            to: 0.5
            duration: 2000
            easing.type: Easing.Linear
        }
        NumberAnimation {
            target: icon
            property: "opacity"
            from: 0.5
            to: 1
            duration: 2000
            easing.type: Easing.Linear
        }
    }
}
