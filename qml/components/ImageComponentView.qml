import QtQuick
import Oblanto.ComponentModels

// A still picture scaled to the component's frame: fit letterboxes, fill crops, stretch ignores
// the aspect ratio. It is decoded off the main thread, already reduced to the size the frame
// shows, so a large photo neither stalls the slide change nor costs its full texture.
Image {
    id: picture
    required property ImageViewModel model
    anchors.fill: parent
    // The model goes away with its slide, possibly before this view.
    readonly property string mode: model ? model.fillMode : "stretch"
    readonly property size decodeSize: model ? model.decodeSize(width, height, Screen.devicePixelRatio) : Qt.size(0, 0)
    // Nothing is loaded before the frame has its size: without one the whole picture would be.
    // A picture whose size cannot be read is still asked for, so that its failure is seen.
    source: model && width > 0 && height > 0 ? model.source : ""
    sourceSize.width: decodeSize.width
    sourceSize.height: decodeSize.height
    asynchronous: true
    autoTransform: true
    cache: true
    clip: mode === "fill"
    fillMode: mode === "fit" ? Image.PreserveAspectFit
            : mode === "fill" ? Image.PreserveAspectCrop : Image.Stretch
}
