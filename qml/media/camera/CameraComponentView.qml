import QtQuick
import QtMultimedia
import Oblanto.ComponentModels
import Oblanto.MediaModels

// The live picture of a camera, filled into the frame by the content's fill mode. When the content
// allows photos the shutter lies above it and a tap anywhere takes one. The picture starts when
// the component comes on screen.
Item {
    id: camera
    required property CameraViewModel model
    anchors.fill: parent
    // The model goes away with its slide, possibly before this view.
    readonly property bool shutter: model !== null && model.canTakePicture
    readonly property string mode: model ? model.fillMode : "stretch"

    VideoOutput {
        id: output
        objectName: "cameraPicture"
        anchors.fill: parent
        fillMode: camera.mode === "fit" ? VideoOutput.PreserveAspectFit
                : camera.mode === "fill" ? VideoOutput.PreserveAspectCrop : VideoOutput.Stretch
    }

    CameraButton {
        objectName: "cameraShutter"
        anchors.fill: parent
        visible: camera.shutter
    }

    TapHandler {
        enabled: camera.shutter
        onTapped: camera.model.cameraTakePicture()
    }

    function startWhenShown() {
        if (model && model.visible) model.resume()
    }
    Connections {
        target: camera.model
        function onVisibleChanged() { camera.startWhenShown() }
    }
    Component.onCompleted: {
        model.attachView(output.videoSink)
        startWhenShown()
    }
    Component.onDestruction: if (model) model.detachView(output.videoSink)
}
