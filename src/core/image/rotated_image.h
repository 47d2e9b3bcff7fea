#pragma once

#include <QImage>

namespace oblanto {

// A new image that holds the whole picture turned counter-clockwise by the angle in degrees.
QImage rotatedImage(const QImage& image, double degrees);

}  // namespace oblanto
