#include "components/icon_font.h"

#include <QFontDatabase>

#include <future>
#include <mutex>

#include "base/logging/log.h"

namespace oblanto {
namespace {

bool addIconFont() {
  const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/Oblanto/Fonts/Tarvish.ttf"));
  if (id < 0) LOG_ERROR("icon font Tarvish not loaded");
  return id >= 0;
}

// The one load, begun by whichever of the two functions comes first.
std::shared_future<bool> iconFontLoad(std::launch how) {
  static std::mutex mutex;
  static std::shared_future<bool> load;
  std::lock_guard lock(mutex);
  if (!load.valid()) load = std::async(how, addIconFont).share();
  return load;
}

}  // namespace

bool loadIconFont() { return iconFontLoad(std::launch::deferred).get(); }

void startLoadingIconFont() { iconFontLoad(std::launch::async); }

}  // namespace oblanto
