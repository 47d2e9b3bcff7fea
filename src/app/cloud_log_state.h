#pragma once

#include "base/model/clock.h"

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

}  // namespace oblanto
