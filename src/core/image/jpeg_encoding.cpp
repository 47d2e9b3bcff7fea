/*
 * Encodes images as JPEG, either into memory for the caller or into a file. The heartbeat path
 * computes the fitted size, scales the image to it and passes the result to jpegData.
 */
#include "core/image/jpeg_encoding.h"

#include <QBuffer>

#include <algorithm>
#include <cmath>

#include "base/atomic_file.h"
#include "base/logging/log.h"

namespace oblanto {

// Negated comparisons also turn away NaN sides. 1920 × 1080 is bound by the height: 292 × 1920 /
// 1080 gives about 519.1 × 292.
QSizeF fittedScreenshotSize(QSizeF image) {
  if (!(image.width() > 0) || !(image.height() > 0)) return QSizeF(0, 0);
  return image.scaled(QSizeF(kScreenshotBox), Qt::KeepAspectRatio);
}

std::optional<QByteArray> jpegData(const QImage& image, double compressionFactor) {
  if (image.isNull()) return std::nullopt;
  const double factor = std::isfinite(compressionFactor) ? std::clamp(compressionFactor, 0.0, 1.0) : 1.0;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "JPEG", static_cast<int>(std::lround(factor * 100)))) return std::nullopt;
  return bytes;
}

std::optional<std::string> makeScreenshotJpeg(const QImage& image) {
  if (image.isNull()) return std::nullopt;
  const QSizeF fit = fittedScreenshotSize(image.size());
  // A very flat image would round to no height: 20000 × 10 fits as 520 × 0.26, which becomes 520 ×
  // 1.
  const QSize size(std::max(1, int(std::lround(fit.width()))), std::max(1, int(std::lround(fit.height()))));
  const QImage small = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_RGB32);
  const auto bytes = jpegData(small, 0.7);
  if (!bytes || bytes->isEmpty()) return std::nullopt;
  return bytes->toStdString();
}

void writeJpeg(const QImage& image, const QString& path) {
  if (image.isNull()) return;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Encoding into memory first means a failed encode never touches an existing file at the path.
  if (!image.save(&buffer, "JPEG")) return;
  if (const auto failure = writeFileAtomically(path.toStdString(), std::string_view(bytes.constData(), bytes.size()))) {
    LOG_ERROR("could not write {}: {}", path.toStdString(), failure->reason);
  }
}

}  // namespace oblanto
