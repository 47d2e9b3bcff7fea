#include "app/machine_power.h"

#include "tasks/machine/hb_on_off_schedules_helper.h"
#include "tasks/machine/power_commands.h"

namespace oblanto {

std::unique_ptr<MachinePower> MachinePower::make(Parts parts) {
  auto made = std::make_unique<MachinePower>();
  MachinePower* self = made.get();
  // The commands and the schedule need each other: the commands ask for the next on time once
  // both exist, and the schedule goes before the commands.
  made->power = std::make_unique<PowerCommands>(
      parts.backend, PowerCommands::Environment{parts.clock, std::move(parts.nextContentStart),
                                                [self]() -> std::optional<TimePoint> {
                                                  return self->schedules ? self->schedules->nextOnDate() : std::nullopt;
                                                },
                                                std::move(parts.announceWake)});
  made->schedules = std::make_unique<HBOnOffSchedulesHelper>(HBOnOffSchedulesHelper::Environment{
      parts.clock, std::move(parts.zone), std::move(parts.scheduleFile), parts.backend, *made->power, parts.timers});
  return made;
}

MachinePower::~MachinePower() = default;

}  // namespace oblanto
