#pragma once

// The player's one programme-guide store. While content elements decode, each stream element with
// a guide registers its channel id under its guide address; a load fetches the registered
// addresses and keeps the guide of each channel id, which stream components look up when made.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "playlist/model/channel_guide.h"

namespace oblanto {

class EPGData {
 public:
  static EPGData& shared();

  // Appends the id under the url; the same id may appear more than once.
  void registerGuide(const std::string& url, const std::string& id);
  std::map<std::string, std::vector<std::string>> epgToLoad() const;
  // Forgets the registrations (before a content load decodes anew); the guides stay.
  void clear();

  // The guide of a channel id from the latest load that answered, none without one.
  std::shared_ptr<const ChannelGuide> epgData(const std::string& id) const;
  void setEPGData(const std::string& id, std::shared_ptr<const ChannelGuide> guide);
  void clearEPGData();

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<std::string>> epgToLoad_;
  std::map<std::string, std::shared_ptr<const ChannelGuide>> epgData_;
};

}  // namespace oblanto
