#include "core/image/picture_decode.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>

#include "base/logging/log.h"

namespace oblanto {

QImage decodePicture(const QByteArray& bytes, const QSize& requestedSize) {
  QBuffer buffer;
  buffer.setData(bytes);  // shared, not copied
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  reader.setAllocationLimit(static_cast<int>(kPicturePixelLimit * 4 / (1024 * 1024)));
  const QSize size = reader.size();
  if (!size.isValid() || static_cast<qint64>(size.width()) * size.height() > kPicturePixelLimit) {
    LOG_WARNING("a picture of {}x{} pixels is not drawn", size.width(), size.height());
    return {};
  }
  // A view may ask by one side alone, the other 0 or less: the side it gives sets the scale. A
  // picture is made smaller, never larger.
  const double byWidth = requestedSize.width() > 0 ? static_cast<double>(requestedSize.width()) / size.width() : 1.0;
  const double byHeight =
      requestedSize.height() > 0 ? static_cast<double>(requestedSize.height()) / size.height() : 1.0;
  const double scale = std::min(byWidth, byHeight);
  if (scale < 1.0) {
    reader.setScaledSize(QSize(std::max(1, static_cast<int>(std::lround(size.width() * scale))),
                               std::max(1, static_cast<int>(std::lround(size.height() * scale)))));
  }
  QImage image = reader.read();
  if (image.isNull()) LOG_WARNING("a picture could not be decoded: {}", reader.errorString().toStdString());
  return image;
}

}  // namespace oblanto
