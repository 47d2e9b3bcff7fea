#pragma once

#include "app/cloud_log_state.h"

namespace oblanto {

// The cloud-log values and the unsent logs of the player's system-log collector.
class CollectorCloudLogState final : public CloudLogState {
 public:
  void systemWillSleep() override;
  void systemDidWake() override;
  bool isSystemSleeping() const override;
  TimePoint appStartDate() const override;
  void saveUnsentLogs() override;
};

}  // namespace oblanto
