#include "core/image/jpeg_encoding.h"

#include <QBuffer>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

#include "core/logging/log.h"

namespace oblanto {

std::optional<QByteArray> jpegData(const QImage& image, double compressionFactor) {
  if (image.isNull()) return std::nullopt;
  const double factor = std::isfinite(compressionFactor) ? std::clamp(compressionFactor, 0.0, 1.0) : 1.0;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "JPEG", static_cast<int>(std::lround(factor * 100)))) return std::nullopt;
  return bytes;
}

void writeJpeg(const QImage& image, const QString& path) {
  if (image.isNull()) return;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "JPEG")) return;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    LOG_ERROR("{}", file.errorString().toStdString());
  }
}

}  // namespace oblanto
