import QtQuick

// The move of a remote's layout into or out of its place: linear, or the default animation (an
// ease in and out), over the default duration of 0.35 s.
NumberAnimation {
    property bool linear: false
    duration: 350
    easing.type: linear ? Easing.Linear : Easing.InOutQuad
}
