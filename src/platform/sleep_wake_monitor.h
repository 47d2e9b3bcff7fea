#pragma once

#include <functional>

namespace oblanto {

// Tells the player when the machine is about to sleep and when it woke up. Handlers run on the
// main thread.
class SleepWakeMonitor {
 public:
  virtual ~SleepWakeMonitor() = default;
  virtual void start(std::function<void()> willSleep, std::function<void()> didWake) = 0;
};

}  // namespace oblanto
