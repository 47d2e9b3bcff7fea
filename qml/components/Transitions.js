.pragma library
.import QtQuick as QQ

// How a transition of a slide or component draws: its kind by type ("none" without motion or
// time), its easing curve, and the edge a moving item comes from or goes to.

function kindOf(t) {
    if (!t || !(t.duration > 0)) return "none"
    switch (t.type) {
    case "fade": case "fadeaway": case "typewriter": return "opacity"
    case "movein": case "moveout": case "shift": case "scroll": case "gallery": return "move"
    case "zoom": case "zoomin": case "zoomout": return "zoom"
    case "wipe": return "wipe"
    case "flip": case "curl": return "flip"
    case "flingo": return "flingo"
    }
    return "none"
}

function easingOf(t) {
    if (t && t.type === "flingo") return QQ.Easing.OutElastic
    switch (t ? t.easing : "") {
    case "easeIn": return QQ.Easing.InQuad
    case "easeOut": return QQ.Easing.OutQuad
    case "easeInOut": return QQ.Easing.InOutQuad
    case "flingoElasticOut": return QQ.Easing.OutElastic
    }
    return QQ.Easing.Linear
}

// By the direction, else in from the right and out to the left.
function edge(direction, leaving) {
    switch (direction) {
    case "left": return Qt.point(-1, 0)
    case "right": return Qt.point(1, 0)
    case "top": return Qt.point(0, -1)
    case "bottom": return Qt.point(0, 1)
    }
    return leaving ? Qt.point(-1, 0) : Qt.point(1, 0)
}
