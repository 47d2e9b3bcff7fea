/*
 * Holds guide registrations and loaded guides in two maps behind one mutex, which each access
 * takes. Readers get a copy of the registrations or a shared pointer, so they work on after the
 * lock is released.
 */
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

std::shared_ptr<const ChannelGuide> EPGData::epgData(const std::string& id) const {
  std::lock_guard lock(mutex_);
  auto it = epgData_.find(id);
  // The shared pointer keeps the guide alive for its holder even when the store replaces or clears
  // it.
  return it == epgData_.end() ? nullptr : it->second;
}

void EPGData::setEPGData(const std::string& id, std::shared_ptr<const ChannelGuide> guide) {
  std::lock_guard lock(mutex_);
  epgData_[id] = std::move(guide);
}

void EPGData::clearEPGData() {
  std::lock_guard lock(mutex_);
  epgData_.clear();
}

}  // namespace oblanto
