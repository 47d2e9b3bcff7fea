/*
 * Decodes an image at roughly the pixel size it will be shown at, so that a large picture need not
 * be kept in full. openReader picks the origin, maxPixelSize turns the box, content mode and
 * screen scale into a limit for the longer side, and the reader scales while decoding. If that
 * read fails, a plain full decode from the file or the bytes is tried.
 */
#include "core/image/scaled_image.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/logging/log.h"

namespace oblanto {

int maxPixelSize(double pw, double ph, double tw, double th, std::optional<ContentMode> mode, double screenScale) {
  double longest = std::max(tw, th);
  // Without the image's size (or a box) the scale rule would divide by zero: use the box.
  if (mode && pw > 0 && ph > 0 && tw > 0 && th > 0) {
    // 4000 × 3000 in a 200 × 200 box is wide (15 <= 20). Fit binds the width: max(150, 200) = 200.
    // Fill binds the height: max(266.7, 200) = 266.7, which at screen scale 2 gives 533.
    const bool wide = ph / th <= pw / tw;
    // Stretch, like fill, has to cover the box on both sides.
    const bool widthBound = (*mode == ContentMode::fit) == wide;
    longest = widthBound ? std::max(ph * tw / pw, tw) : std::max(pw * th / ph, th);
  }
  const double m = screenScale * longest;
  // 0 means no limit, and scaledImage then decodes at full size. The cap below keeps the cast
  // within int range.
  if (!std::isfinite(m) || m <= 0) return 0;
  return static_cast<int>(std::min(std::round(m), 1.0e9));
}

double screenScaleOf(const QWindow* window) {
  if (!window || !window->screen()) return 1.0;
  return window->devicePixelRatio();
}

namespace {

// A reader over the chosen origin, or none when no readable image is there.
std::unique_ptr<QImageReader> openReader(const ImageOrigin& origin, QBuffer& buffer) {
  if (origin.source) {
    auto reader = std::make_unique<QImageReader>(origin.source);
    if (reader->canRead()) return reader;
  }
  if (origin.data) {
    buffer.setData(*origin.data);
    buffer.open(QIODevice::ReadOnly);
    auto reader = std::make_unique<QImageReader>(&buffer);
    if (reader->canRead()) return reader;
  }
  if (origin.url && origin.url->isLocalFile()) {
    auto reader = std::make_unique<QImageReader>(origin.url->toLocalFile());
    if (reader->canRead()) return reader;
  }
  return nullptr;
}

}  // namespace

std::optional<QImage> scaledImage(const ImageOrigin& origin, QSizeF target, std::optional<ContentMode> mode,
                                  double screenScale) {
  // The reader keeps a pointer to this buffer, so the buffer is declared first and destroyed last.
  QBuffer buffer;
  auto reader = openReader(origin, buffer);
  if (!reader) {
    const QString url = origin.url ? origin.url->toString() : QString();
    const QString data = origin.data ? QStringLiteral("%1 bytes").arg(origin.data->size()) : QString();
    LOG_ERROR("could not find image at URL: '{}' or for Data:  '{}'", url.toStdString(), data.toStdString());
    return std::nullopt;
  }

  const QSize pixels = reader->size();
  const int m = maxPixelSize(std::max(pixels.width(), 0), std::max(pixels.height(), 0), target.width(),
                             target.height(), mode, screenScale);
  reader->setAutoTransform(true);
  const int longer = std::max(pixels.width(), pixels.height());
  // Only ever reduces. A reader that cannot tell the size reports -1 × -1, which never exceeds the
  // limit, so the image is read unscaled. With a limit of 533, 4000 × 3000 becomes 533 × 400.
  if (m > 0 && longer > m) {
    const double factor = static_cast<double>(m) / longer;
    reader->setScaledSize(QSize(std::max(1, static_cast<int>(std::lround(pixels.width() * factor))),
                                std::max(1, static_cast<int>(std::lround(pixels.height() * factor)))));
  }
  QImage thumbnail = reader->read();
  if (!thumbnail.isNull()) {
    thumbnail.setDevicePixelRatio(1.0);
    return thumbnail;
  }

  LOG_ERROR("could not create thumbnail");
  QImage whole;
  // The local file comes before the bytes here, and an origin that has only a device ends without
  // an image.
  if (origin.url && origin.url->isLocalFile()) {
    whole.load(origin.url->toLocalFile());
  } else if (origin.data) {
    whole.loadFromData(*origin.data);
  }
  if (whole.isNull()) return std::nullopt;
  return whole;
}

}  // namespace oblanto
