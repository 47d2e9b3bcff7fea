import QtQuick
import Qt5Compat.GraphicalEffects

// What the effect warm-up draws: one of each kind of blur, shadow, mask, colour filter, layer and
// text that the slides' effects and transitions draw with, small.
Item {
    width: 64
    height: 64

    Rectangle {
        id: source
        width: 64
        height: 64
        radius: 8
        border.width: 2
        border.color: "white"
        gradient: Gradient {
            GradientStop { position: 0; color: "#336699" }
            GradientStop { position: 1; color: "#993366" }
        }
        Text {
            anchors.centerIn: parent
            text: "Aa"
            color: "white"
            font.pixelSize: 20
            font.bold: true
        }
    }
    Rectangle {
        id: mask
        width: 64
        height: 64
        radius: 16
        visible: false
    }
    ShaderEffectSource {
        id: snapshot
        width: 64
        height: 64
        sourceItem: source
        opacity: 0.5
    }
    FastBlur { width: 64; height: 64; source: source; radius: 32 }
    FastBlur { width: 64; height: 64; source: source; radius: 8 }
    DropShadow {
        width: 64; height: 64; source: source
        radius: 5; samples: 11; color: "black"; transparentBorder: true
        horizontalOffset: 2; verticalOffset: 2
    }
    DropShadow {
        width: 64; height: 64; source: source
        radius: 16; samples: 33; color: "black"; transparentBorder: true
    }
    InnerShadow {
        width: 64; height: 64; source: source
        radius: 8; samples: 17; color: "black"
        horizontalOffset: 2; verticalOffset: 2
    }
    OpacityMask { width: 64; height: 64; source: source; maskSource: mask }
    HueSaturation { width: 64; height: 64; source: source; saturation: 0.5; hue: 0.2 }
    BrightnessContrast { width: 64; height: 64; source: source; brightness: 0.2; contrast: 0.2 }
    // The transitions: a layer turned about its y axis, scaled and moved, at part opacity.
    Rectangle {
        width: 64
        height: 64
        color: "#808080"
        opacity: 0.5
        transform: [
            Rotation { origin.x: 32; origin.y: 32; axis { x: 0; y: 1; z: 0 } angle: 30 },
            Scale { xScale: 0.8; yScale: 0.8 }
        ]
    }
}
