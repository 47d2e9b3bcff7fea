#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "base/model/clock.h"
#include "base/model/time_zone.h"

namespace oblanto {

class HBOnOffSchedulesHelper;
class OnOffTimers;
class PowerBackend;
class PowerCommands;

// The machine's power as the player wires it: the power commands, whose wake before a
// content-driven shutdown or sleep is the earlier of the next content start and the on/off
// schedule's next on time, and the schedule that carries out its off times through them.
struct MachinePower {
  struct Parts {
    const Clock& clock;
    std::function<TimeZone()> zone;
    PowerBackend& backend;
    OnOffTimers& timers;
    std::filesystem::path scheduleFile;
    // The next start of an active content schedule; empty without a player.
    std::function<std::optional<TimePoint>()> nextContentStart;
    // Tells the management server of a booked wake; throws on failure.
    std::function<void(TimePoint)> announceWake;
  };

  static std::unique_ptr<MachinePower> make(Parts parts);
  ~MachinePower();

  std::unique_ptr<PowerCommands> power;
  std::unique_ptr<HBOnOffSchedulesHelper> schedules;  // goes first: its off jobs use the commands
};

}  // namespace oblanto
