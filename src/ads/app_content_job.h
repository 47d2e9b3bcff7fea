#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ads/advertising_app.h"

namespace oblanto {

// One content update of an advertising app, on its worker: the playlist asked for anew, each item
// ready without a file, with its file already in the folder, or with one fetched (several at once,
// moved into place in the playlist's order); then the done request, the index, the final report
// and the removal of what no item claims. Every end reports a final state and leaves the app
// ready; a superseded job says so and leaves the rest to the job that superseded it.
class AppContentJob {
 public:
  AppContentJob(AdvertisingApp& app, AppContentTask task, std::string downloadID, AppTaskReporter reporter);
  void run();

 private:
  void report(const std::string& message, int done);
  void finish(const std::string& message, int done);
  void superseded();
  void setProgress(std::optional<std::int64_t> total, std::optional<std::int64_t> downloaded,
                   std::optional<std::int64_t> percent, std::optional<std::int64_t> groupTotal = std::nullopt);
  void markReady(const RemoteItemPtr& item, std::optional<std::string> url);
  // Walks the items, fetching what is missing; stops starting files once superseded.
  void fetchItems(const std::vector<RemoteItemPtr>& items);
  // False when no request could be made for the done address: the job ends there.
  bool sendDoneRequest();
  void writeIndex(const RemotePlaylist& playlist);
  void removeStaleFiles();

  AdvertisingApp& app_;
  AppContentTask taskRecord_;
  const std::string downloadID_;
  AppTaskReporter reporter_;
  std::filesystem::path folder_;
  nlohmann::json base_;  // the template values with the task's definition
  std::map<std::string, std::filesystem::path> localFiles_;
  std::map<std::string, std::filesystem::path> stale_;  // what no item has claimed yet
  std::int64_t remaining_ = 0;
  std::int64_t downloaded_ = 0;
  bool anyReady_ = false;
  std::map<std::string, std::string> errors_;  // item key to its last error
};

}  // namespace oblanto
