#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QUrl>

#include <optional>

#include "base/model/content_mode.h"

class QIODevice;
class QWindow;

namespace oblanto {

// Where an image comes from: an already opened device, encoded bytes, or a file URL; the first
// one present that can be read wins.
struct ImageOrigin {
  std::optional<QUrl> url;
  std::optional<QByteArray> data;
  QIODevice* source = nullptr;
};

// The longest side, in pixels, to decode an image of pw × ph pixels at that will be shown in a
// box of tw × th points on a screen of the given scale.
int maxPixelSize(double pw, double ph, double tw, double th, std::optional<ContentMode> mode, double screenScale);

// The backing scale of the screen that shows the window; 1.0 without a window or a screen.
double screenScaleOf(const QWindow* window);

// Decodes the image already reduced to the size it is shown at (orientation applied), falling
// back to a full decode. Failures are logged; the answer is then empty.
std::optional<QImage> scaledImage(const ImageOrigin& origin, QSizeF target, std::optional<ContentMode> mode = {},
                                  double screenScale = 1.0);

}  // namespace oblanto
