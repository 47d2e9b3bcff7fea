#pragma once

#include <string>

#include "playlist/model/content/component_enumerations.h"

namespace oblanto {

// The value text on the slider: the display range at position `value`, formatted by the type
// ("43%", "43", "43°", "42.6", nothing).
std::string sliderDisplayText(SliderDisplayType type, double displayMin, double displayMax, double value);

// The glyph of the icon font for the icon at `value` (UTF-8, one character; empty for none).
std::string sliderIconGlyph(SliderIcon icon, double value);

// The setter's "value": the input range at position `value`, to 1 % of the range's span; spans of
// 100 or more are whole numbers ("%.0f"), so a 0–1 slider sends 0.43 rather than 0 or 1.
std::string sliderSetterValue(double inputMin, double inputMax, double value);

}  // namespace oblanto
