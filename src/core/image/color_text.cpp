/*
 * Turns a Qt colour into sRGB component values and a hex text; the text is built from the
 * components.
 */
#include "core/image/color_text.h"

#include <cstdio>

namespace oblanto {

std::array<double, 4> rgbaComponents(const QColor& color) {
  float r = 0, g = 0, b = 0, a = 0;
  color.toRgb().getRgbF(&r, &g, &b, &a);
  return {r, g, b, a};
}

QString hexString(const QColor& color) {
  const auto c = rgbaComponents(color);
  char text[8];
  // 0.5 gives 127.5, cut to 127 and written 7f.
  std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<unsigned>(c[0] * 255),
                static_cast<unsigned>(c[1] * 255), static_cast<unsigned>(c[2] * 255));
  return QString::fromLatin1(text);
}

}  // namespace oblanto
