/*
 * Asks Qt's image reader for a picture's size and divides as doubles, so 1920 by 1080 gives about
 * 1.78, not 1.
 */
#include "menu/picture_aspect.h"

#include <QImageReader>
#include <QString>

namespace oblanto {

std::optional<double> imageAspectRatio(const std::filesystem::path& file) {
  QImageReader reader(QString::fromStdString(file.string()));
  const QSize size = reader.size();
  if (!size.isValid() || size.width() <= 0 || size.height() <= 0) return std::nullopt;
  return static_cast<double>(size.width()) / static_cast<double>(size.height());
}

}  // namespace oblanto
