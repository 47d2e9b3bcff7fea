import QtQuick

// A still picture scaled to the component's frame: fit letterboxes, fill crops, stretch ignores
// the aspect ratio.
Image {
    required property QtObject model
    anchors.fill: parent
    source: model.source
    asynchronous: false
    cache: true
    clip: model.fillMode === "fill"
    fillMode: model.fillMode === "fit" ? Image.PreserveAspectFit
            : model.fillMode === "fill" ? Image.PreserveAspectCrop : Image.Stretch
}
