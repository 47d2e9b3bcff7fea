import QtQuick

// The picture of the current condition, stretched over the whole look; nothing without one.
Image {
    property string name: ""
    anchors.fill: parent
    source: name !== "" ? Qt.resolvedUrl("pictures/" + name + ".svg") : ""
    sourceSize.width: Math.max(1, Math.ceil(width))
    sourceSize.height: Math.max(1, Math.ceil(height))
    fillMode: Image.Stretch
}
