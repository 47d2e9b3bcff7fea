import QtQuick
import Oblanto.ComponentModels

// A still picture scaled to the component's frame: fit letterboxes, fill crops, stretch ignores
// the aspect ratio.
Image {
    required property ImageViewModel model
    anchors.fill: parent
    // The model goes away with its slide, possibly before this view.
    readonly property string mode: model ? model.fillMode : "stretch"
    source: model ? model.source : ""
    asynchronous: false
    cache: true
    clip: mode === "fill"
    fillMode: mode === "fit" ? Image.PreserveAspectFit
            : mode === "fill" ? Image.PreserveAspectCrop : Image.Stretch
}
