#pragma once

#include <atomic>

#include "core/model/clock.h"

namespace oblanto {

// The values of the cloud-log call that sleep and wake keep up to date, and the saving of the
// unsent system logs before the player ends.
class CloudLogState {
 public:
  virtual ~CloudLogState() = default;
  virtual void systemWillSleep() = 0;
  // Ends the sleep and starts the quiet period again.
  virtual void systemDidWake() = 0;
  virtual bool isSystemSleeping() const = 0;
  virtual TimePoint appStartDate() const = 0;
  // Returns once the logs are written.
  virtual void saveUnsentLogs() = 0;
};

// Held in memory, on the given clock (tests).
class MemoryCloudLogState final : public CloudLogState {
 public:
  explicit MemoryCloudLogState(const Clock& clock) : clock_(clock), start_(clock.now()) {}
  void systemWillSleep() override { sleeping_ = true; }
  void systemDidWake() override {
    sleeping_ = false;
    start_ = clock_.now();
  }
  bool isSystemSleeping() const override { return sleeping_; }
  TimePoint appStartDate() const override { return start_; }
  void saveUnsentLogs() override { ++saves; }

  int saves = 0;

 private:
  const Clock& clock_;
  std::atomic<bool> sleeping_{false};
  TimePoint start_;
};

}  // namespace oblanto
