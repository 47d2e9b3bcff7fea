/*
 * Turns a slider position into the three strings derived from it: the text shown, the icon glyph
 * and the value sent to the device. Display and setter each interpolate over their own range and
 * share the fixed-point formatter.
 */
#include "media/slider/model/slider_texts.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace oblanto {
namespace {

// The number with that many decimals as "%.*f" writes it, whatever the process locale.
std::string fixed(double number, int decimals) {
  // The largest double has 309 digits before the point, so sign, point and the at most 15 decimals
  // used here still fit.
  char text[400];
  const auto [end, error] = std::to_chars(text, text + sizeof text, number, std::chars_format::fixed, decimals);
  return error == std::errc() ? std::string(text, end) : std::string();
}

// UTF-8 of a code point of the Private Use Area (three bytes).
std::string glyph(char32_t c) {
  // The 16 bits are split 4, 6 and 6: 0xE414 becomes the bytes EE 90 94.
  return {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
          static_cast<char>(0x80 | (c & 0x3F))};
}

}  // namespace

std::string sliderDisplayText(SliderDisplayType type, double displayMin, double displayMax, double value) {
  const double d = displayMin + (displayMax - displayMin) * value;
  switch (type) {
    case SliderDisplayType::percentage: return fixed(d, 0) + "%";
    case SliderDisplayType::integer: return fixed(d, 0);
    case SliderDisplayType::degree: return fixed(d, 0) + "\u00B0";
    case SliderDisplayType::float_: return fixed(d, 1);
    case SliderDisplayType::none: break;
  }
  return "";
}

std::string sliderIconGlyph(SliderIcon icon, double value) {
  switch (icon) {
    case SliderIcon::volume:
      // The bounds are exclusive, so exactly 0.75 still gets the glyph of the step below. Zero has
      // a glyph of its own.
      if (value > 0.75) return glyph(0xE414);
      if (value > 0.5) return glyph(0xE413);
      if (value > 0.25) return glyph(0xE412);
      return glyph(value != 0 ? 0xE411 : 0xE410);
    case SliderIcon::brightness:
      if (value > 0.66) return glyph(0xF316);
      if (value > 0.33) return glyph(0xF315);
      return glyph(0xF314);
    case SliderIcon::headset: return glyph(0xE397);
    case SliderIcon::microphone: return glyph(0xE398);
    case SliderIcon::none: break;
  }
  return "";
}

std::string sliderSetterValue(double inputMin, double inputMax, double value) {
  const double span = std::abs(inputMax - inputMin);
  int decimals = 0;
  // One percent of the span decides the decimals: span 1 gives -log10(0.01) = 2, span 30 gives
  // 0.52, rounded up to 1. The 1e-9 keeps a rounding error from lifting an exact 2 to 3.
  if (span > 0 && span < 100 && std::isfinite(span))
    decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(span / 100) - 1e-9)), 0, 15);
  return fixed(inputMin + (inputMax - inputMin) * value, decimals);
}

}  // namespace oblanto
