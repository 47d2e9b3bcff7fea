/*
 * Scales a screenshot down to the heartbeat's format and encodes it as JPEG in memory.
 */
#include "heartbeat/screenshot_jpeg.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <cmath>

#include "heartbeat/model/heartbeat_timing.h"

namespace oblanto {

std::optional<std::string> makeScreenshotJpeg(const QImage& image) {
  if (image.isNull()) return std::nullopt;
  const FittedSize fit = fitScreenshot(image.width(), image.height());
  // Held to at least one pixel: a very flat image can round to a height of 0, and scaling to an
  // empty size gives a null image.
  const QSize size(std::max(1, int(std::lround(fit.width))), std::max(1, int(std::lround(fit.height))));
  // The size already carries the aspect ratio, so Qt must not fit it again. RGB32 drops the alpha
  // channel, which JPEG cannot store.
  const QImage small = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_RGB32);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(70);
  if (!writer.write(small) || bytes.isEmpty()) return std::nullopt;
  return bytes.toStdString();
}

}  // namespace oblanto
