#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "base/model/clock.h"

namespace oblanto {

// A progress report of the running transfers.
struct ProgressReport {
  std::int64_t percent = 0;
  double speed = 0;                  // bytes per second since the previous report
  std::optional<double> finishTime;  // seconds since 1970; none when not finite
  std::string message;
};

// Bytes per transfer and the rule of when to report: whenever the whole-number percentage
// changes, else at most once in 5 s. Not thread-safe: the owner serialises the calls.
class DownloadProgressTracker {
 public:
  // A new transfer run: the speed of the first report is measured from here.
  void startRun(TimePoint now) { lastProgress_ = now; }
  // Forgets every byte count (a retried cycle starts from 0).
  void reset() {
    bytes_.clear();
    lastDownloadedBytes_ = 0;
  }

  std::int64_t downloadedBytes() const;
  std::optional<ProgressReport> update(std::uint64_t transfer, std::int64_t received, std::int64_t bytesTotal,
                                       TimePoint now);

  TimePoint lastProgress() const { return lastProgress_; }

 private:
  std::map<std::uint64_t, std::int64_t> bytes_;
  std::int64_t lastDownloadedBytes_ = 0;
  TimePoint lastProgress_{};
};

std::int64_t wholePercent(std::int64_t done, std::int64_t total);

}  // namespace oblanto
