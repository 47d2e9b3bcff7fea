#pragma once

#include <string>

#include "base/model/clock.h"

namespace oblanto {

// The machine's power: restart, shut down and sleep now, the one wake alarm of the real-time
// clock, a shutdown booked for later, and wake on network magic packets. A failure throws an
// exception whose what() is the text to log or report.
class PowerBackend {
 public:
  enum class Action { reboot, powerOff, suspend };
  enum class Later { powerOff, reboot };

  virtual ~PowerBackend() = default;
  // Asks the system's login manager; actByCommand() is the command-line fallback.
  virtual void act(Action action) = 0;
  virtual void actByCommand(Action action) = 0;
  // The machine has one wake alarm and the player owns it: setting it replaces whatever alarm
  // was set before, the player's or anybody's.
  virtual void setWakeAlarm(TimePoint at) = 0;
  virtual void clearWakeAlarm() = 0;
  virtual void scheduleShutdown(Later what, TimePoint at) = 0;
  virtual void cancelScheduledShutdown() = 0;
  virtual void setWakeOnMagicPacket(bool on) = 0;
};

}  // namespace oblanto
