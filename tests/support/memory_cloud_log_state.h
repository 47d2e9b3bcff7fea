/*
 * Keeps the sleep flag and start date that cloud logging asks for, and counts save requests
 * instead of storing logs.
 */
#pragma once

#include <atomic>

#include "app/cloud_log_state.h"
#include "base/model/clock.h"

namespace oblanto::testing {

// The cloud-log state held in memory, on the given clock.
class MemoryCloudLogState final : public CloudLogState {
 public:
  explicit MemoryCloudLogState(const Clock& clock) : clock_(clock), start_(clock.now()) {}
  void systemWillSleep() override { sleeping_ = true; }
  void systemDidWake() override {
    sleeping_ = false;
    // Waking counts as a new start: the date moves to the clock's present time.
    start_ = clock_.now();
  }
  bool isSystemSleeping() const override { return sleeping_; }
  TimePoint appStartDate() const override { return start_; }
  void saveUnsentLogs() override { ++saves; }

  int saves = 0;

 private:
  // Held by reference, so the clock must outlive this object.
  const Clock& clock_;
  std::atomic<bool> sleeping_{false};
  TimePoint start_;
};

}  // namespace oblanto::testing
