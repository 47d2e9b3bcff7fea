#include "playlist/model/epg_data.h"

namespace oblanto {

EPGData& EPGData::shared() {
  static EPGData data;
  return data;
}

void EPGData::registerGuide(const std::string& url, const std::string& id) {
  std::lock_guard lock(mutex_);
  epgToLoad_[url].push_back(id);
}

std::map<std::string, std::vector<std::string>> EPGData::epgToLoad() const {
  std::lock_guard lock(mutex_);
  return epgToLoad_;
}

void EPGData::clear() {
  std::lock_guard lock(mutex_);
  epgToLoad_.clear();
}

}  // namespace oblanto
