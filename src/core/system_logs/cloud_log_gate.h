#pragma once

// The two skip rules of the cloud-log call, and the module-wide values they read: whether the
// machine sleeps, and the start of the quiet period (`appStartDate`). The quiet period begins
// when the player starts (markAppStart() at start-up) and again at every wake, so a report asked
// to wait out the start is held back only in the first 60 s, never because it was the first.

#include <atomic>
#include <mutex>
#include <optional>

#include "base/logging/cloud_log.h"
#include "base/model/clock.h"

namespace oblanto {

class CloudLogGate {
 public:
  static constexpr std::chrono::seconds quietPeriod{60};

  explicit CloudLogGate(const Clock& clock = SystemClock::shared());

  static CloudLogGate& shared();

  // The start of the quiet period; taken now when nothing set it before.
  void markAppStart();
  TimePoint appStartDate();

  void systemWillSleep();
  void systemDidWake();  // ends sleep and starts a new quiet period
  bool isSystemSleeping() const { return sleeping_.load(); }

  // Whether the report goes to the collector (it is logged locally in every case).
  bool admits(const CloudLogReport& report);

 private:
  const Clock& clock_;
  std::atomic<bool> sleeping_{false};
  std::mutex startMutex_;
  std::optional<TimePoint> startDate_;
};

}  // namespace oblanto
