// The machine's power as the player's composition wires it, over logind and the wake alarm of a
// private bus and recording tools: a content-driven shutdown wakes at the earlier of the next
// content start and the on/off schedule's next on time, seven days ahead without either.

#include "app/machine_power.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/settings/settings.h"
#include "platform/machine/power_backend_linux.h"
#include "support/temp_dir.h"
#include "tasks/machine/hb_on_off_schedules_helper.h"
#include "tasks/machine/machine_test_rig.h"
#include "tasks/machine/power_commands.h"
#include "tasks/machine/system_bus_mock.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::SystemBusMock;

TimeZone berlin() { return *TimeZone::named("Europe/Berlin"); }
std::string epoch(TimePoint t) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count());
}

TEST(MachinePower, AContentDrivenShutdownWakesAtTheEarlierOfContentAndScheduleOrAWeekAhead) {
  testing::ensureApplication();
  testing::TempDir dir;
  testing::ScopedEnv home("OBLANTO_HOME", dir.path().string());
  testing::RecordingTools tools;
  SystemBusMock mock;
  ASSERT_TRUE(mock.ready());
  // Monday 14 December 2026, 06:00; the schedule turns the machine on at 08:00 on workdays.
  const TimePoint now = berlin().fromLocal(LocalDateTime{2026, 12, 14, 6, 0, 0});
  nlohmann::json workdays = nlohmann::json::object();
  for (const char* day : {"monday", "tuesday", "wednesday", "thursday", "friday"}) {
    workdays[std::string(day) + "fromon"] = true;
    workdays[std::string(day) + "from"] = "08:00";
  }
  struct Case {
    const char* name;
    bool schedule;
    std::optional<std::chrono::hours> contentIn;
    TimePoint wake;
  } cases[] = {
      {"the on time comes first", true, 5h, now + 2h},
      {"the content comes first", true, 1h, now + 1h},
      {"no player, the on time", true, std::nullopt, now + 2h},
      {"neither", false, std::nullopt, now + 168h},
  };
  settings::contentDrivenSchedule.set(true);
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir / "settings");
    std::filesystem::create_directories(dir / "settings");
    if (c.schedule) std::ofstream(dir / "settings" / "onOffSchedules.json") << workdays.dump();
    std::filesystem::remove(tools.path("tools.log"));
    ManualClock clock{now};
    LinuxPowerBackend backend(mock.bus());
    testing::RecordedTimers timers;
    std::vector<TimePoint> announced;
    std::function<std::optional<TimePoint>()> content;
    if (c.contentIn) content = [&clock, in = *c.contentIn] { return std::optional<TimePoint>(clock.now() + in); };
    auto machine =
        MachinePower::make(MachinePower::Parts{clock, berlin, backend, timers, dir / "settings" / "onOffSchedules.json",
                                               content, [&announced](TimePoint t) { announced.push_back(t); }});
    machine->power->shutdownCommand();
    EXPECT_THAT(tools.toolRuns(), ElementsAre("rtcwake|-m no -t " + epoch(c.wake))) << c.name;
    EXPECT_THAT(announced, ElementsAre(c.wake)) << c.name;
  }
  settings::contentDrivenSchedule.set(false);
  EXPECT_EQ(mock.methods(SystemBusMock::logind()).size(), std::size(cases));  // each shut the machine down
}

}  // namespace
}  // namespace oblanto
