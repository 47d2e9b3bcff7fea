#pragma once

// The programme-guide registrations made while content elements decode: guide address to the
// channel ids to load from it. The guide loading itself belongs to the stream components.

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace oblanto {

class EPGData {
 public:
  static EPGData& shared();

  // Appends the id under the url; the same id may appear more than once.
  void registerGuide(const std::string& url, const std::string& id);
  std::map<std::string, std::vector<std::string>> epgToLoad() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<std::string>> epgToLoad_;
};

}  // namespace oblanto
