#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ads/ad_scheduler.h"

namespace oblanto {

// The ad schedulers of the loaded content: one for each content group of the content root that
// has an order file ("adscheduler/orders.xml"), under the group's folder name, of the algorithm
// the file names. Main thread only.
class AdSchedulers {
 public:
  struct Environment {
    // What every scheduler runs on; its content root is the one loaded from.
    AdScheduler::Environment scheduler;
    std::function<std::optional<std::filesystem::path>()> contentRoot;
    // The template values of the moment of a load.
    std::function<nlohmann::json()> templateValues;
  };

  explicit AdSchedulers(Environment env);
  ~AdSchedulers();
  AdSchedulers(const AdSchedulers&) = delete;
  AdSchedulers& operator=(const AdSchedulers&) = delete;

  // Cancels, resets and drops the schedulers, then reads the order files off the main thread and
  // makes and starts the new schedulers. A later load supersedes one still reading.
  void load();

  // The plan of the scheduler at `number` (the first for any number out of range): the element
  // lines with their dates, or with `single` the lines of a broadcast scheduler's loop.
  std::vector<std::string> planLines(std::int64_t number, bool single) const;

  const std::vector<std::pair<std::string, std::unique_ptr<AdScheduler>>>& schedulers() const { return schedulers_; }
  AdScheduler* find(const std::string& name) const;

 private:
  Environment env_;
  std::vector<std::pair<std::string, std::unique_ptr<AdScheduler>>> schedulers_;  // in folder name order
  std::uint64_t loads_ = 0;  // a load's answer is taken only while no later load began
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace oblanto
