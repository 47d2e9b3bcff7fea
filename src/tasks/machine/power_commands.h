#pragma once

#include <functional>
#include <optional>

#include "base/model/clock.h"

namespace oblanto {

class PowerBackend;

// Restart, shut down and sleep the machine, book the one wake of a content-driven player before
// it goes, and switch wake on magic packets. Blocks its caller while the machine is asked.
class PowerCommands {
 public:
  struct Environment {
    const Clock& clock;
    // The next start of an active content schedule; none without a scheduler or schedule.
    std::function<std::optional<TimePoint>()> nextContentStart;
    // The next on time of the on/off schedule.
    std::function<std::optional<TimePoint>()> nextOnDate;
    // Tells the management server of a booked wake; throws on failure.
    std::function<void(TimePoint)> announceWake;
  };

  PowerCommands(PowerBackend& backend, Environment environment) : backend_(backend), env_(std::move(environment)) {}

  void restartCommand();
  void shutdownCommand();
  // True when the machine was sent to sleep; false when it was refused or failed.
  bool sleepCommand();
  // Sets the wake alarm and tells the server; throws on the first failure.
  void scheduleWake(TimePoint at);
  // On when the setting hasCommandProxy holds a text; throws on failure.
  void updateWakeOnMagicPacket();

 private:
  TimePoint contentDrivenWake() const;
  void shutDownNow();
  bool sleepNow();

  PowerBackend& backend_;
  Environment env_;
};

}  // namespace oblanto
