/*
 * Decides from the sleep flag and the time since the last start or wake whether a report is
 * admitted.
 */
#include "core/system_logs/cloud_log_gate.h"

namespace oblanto {

CloudLogGate::CloudLogGate(const Clock& clock) : clock_(clock) {}

CloudLogGate& CloudLogGate::shared() {
  static CloudLogGate gate;
  return gate;
}

void CloudLogGate::markAppStart() {
  std::lock_guard lock(startMutex_);
  startDate_ = clock_.now();
}

TimePoint CloudLogGate::appStartDate() {
  std::lock_guard lock(startMutex_);
  if (!startDate_) startDate_ = clock_.now();
  return *startDate_;
}

void CloudLogGate::systemWillSleep() { sleeping_.store(true); }

void CloudLogGate::systemDidWake() {
  // The new quiet period is set before the flag clears, so a report with ignoreAtStart finds no
  // gap between the two.
  markAppStart();
  sleeping_.store(false);
}

bool CloudLogGate::admits(const CloudLogReport& report) {
  const bool sleeping = sleeping_.load();
  if (report.ignoreWhileSleeping && sleeping) return false;
  if (report.ignoreAtStart) {
    if (clock_.now() - appStartDate() < quietPeriod) return false;
    if (sleeping) return false;
  }
  return true;
}

}  // namespace oblanto
