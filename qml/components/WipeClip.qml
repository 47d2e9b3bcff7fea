import QtQuick

// Wipes reveal an entering item from the left and hide a leaving one towards the right: a clip
// whose edges follow the transition's progress while its content stays in place.
Item {
    id: wipe
    property bool entering: false
    property bool leaving: false
    property real enterProgress: 1
    property real leaveProgress: 0
    property real fullWidth: 0
    default property alias content: inner.data

    clip: (entering && enterProgress < 1) || (leaving && leaveProgress > 0)
    x: leaving ? leaveProgress * fullWidth : 0
    width: (entering ? enterProgress : 1) * fullWidth - x

    Item {
        id: inner
        x: -wipe.x
        width: wipe.fullWidth
        height: wipe.height
    }
}
