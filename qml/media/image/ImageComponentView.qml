import QtQuick
import Oblanto.ComponentModels
import Oblanto.MediaModels

// A still picture scaled to the component's frame: fit letterboxes, fill crops, stretch ignores
// the aspect ratio. It is decoded off the main thread, already reduced to the size the frame
// shows, so a large photo neither stalls the slide change nor costs its full texture.
Image {
    id: picture
    required property ImageViewModel model
    anchors.fill: parent
    // The model goes away with its slide, possibly before this view.
    readonly property string mode: model ? model.fillMode : "stretch"
    // The decode size is worked out and set before the source, in one place: bindings of their
    // own could ask for the picture before its size and decode it whole. Nothing is loaded before
    // the frame has its size; a picture whose size cannot be read is still asked for, so that its
    // failure is seen.
    onWidthChanged: load()
    onHeightChanged: load()
    onModelChanged: load()
    Component.onCompleted: load()
    function load() {
        if (!model || width <= 0 || height <= 0) {
            source = ""
            return
        }
        const size = model.decodeSize(width, height, Screen.devicePixelRatio)
        sourceSize.width = size.width
        sourceSize.height = size.height
        source = model.source
    }
    asynchronous: true
    autoTransform: true
    // Drawn at its own size on whole pixels, the picture is sampled without filtering, which
    // gives the same pixels at less cost; moved by part of a pixel, scaled or turned (a slide's
    // transition), it is filtered again from that frame on.
    smooth: !alignment.aligned
    PixelAlignment {
        id: alignment
        target: picture
    }
    cache: true
    clip: mode === "fill"
    fillMode: mode === "fit" ? Image.PreserveAspectFit
            : mode === "fill" ? Image.PreserveAspectCrop : Image.Stretch
}
