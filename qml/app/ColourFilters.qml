import QtQuick
import Qt5Compat.GraphicalEffects
// The file is loaded by its URL, which does not bring its own module's C++ types with it.
import Oblanto.App

// The content drawn through the colour filters of the display settings, in turn: hue and
// saturation, brightness and contrast, then the blur. Each draws what it filters into a texture
// of the whole area, every frame.
Item {
    id: filters
    required property PlayerDisplay display
    // What is filtered; it is drawn only through the filters.
    required property Item source

    HueSaturation {
        id: hue
        anchors.fill: parent
        source: filters.source
        visible: false
        hue: filters.display.hueTurn
        saturation: Math.max(-1, Math.min(1, filters.display.saturation - 1))
    }
    BrightnessContrast {
        id: contrast
        anchors.fill: parent
        source: hue
        visible: false
        brightness: Math.max(-1, Math.min(1, filters.display.brightness))
        contrast: Math.max(-1, Math.min(1, filters.display.contrast - 1))
    }
    FastBlur {
        anchors.fill: parent
        source: contrast
        radius: Math.max(0, filters.display.blur)
    }
}
