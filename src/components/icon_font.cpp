#include "components/icon_font.h"

#include <QFontDatabase>

#include "base/logging/log.h"

namespace oblanto {

bool loadIconFont() {
  static const bool loaded = [] {
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/Oblanto/Fonts/Tarvish.ttf"));
    if (id < 0) LOG_ERROR("icon font Tarvish not loaded");
    return id >= 0;
  }();
  return loaded;
}

}  // namespace oblanto
