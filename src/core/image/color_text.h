#pragma once

#include <QColor>
#include <QString>

#include <array>

namespace oblanto {

// Red, green, blue and alpha, each 0.0 ... 1.0, in sRGB.
std::array<double, 4> rgbaComponents(const QColor& color);

// "#rrggbb" in lower case; each component × 255 cut toward zero; alpha is not written.
QString hexString(const QColor& color);

}  // namespace oblanto
