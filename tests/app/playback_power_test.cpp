// The content-driven idle check of the player's own controller, as the composition makes it:
// today's off time comes from the stored on/off schedule from the start, and the sleep reaches
// the login manager through the heartbeat's power commands once they exist (a private bus stands
// for the system bus, recording tools for the command line).

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include <nlohmann/json.hpp>

#include "app/main_play_control_adapter.h"
#include "app/player_services.h"
#include "base/model/time_zone.h"
#include "base/settings/settings.h"
#include "core/files/hb_file_management_helper.h"
#include "heartbeat/test_keys.h"
#include "playback/main_play_control.h"
#include "support/event_loop_wait.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"
#include "tasks/machine/machine_test_rig.h"
#include "tasks/machine/system_bus_mock.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;
using testing::SystemBusMock;

TEST(PlaybackPower, TheComposedControllerKnowsTodaysOffTimeAndSleepsThroughThePowerCommands) {
  testing::TempDir dir;
  testing::ScopedEnv home("OBLANTO_HOME", dir.path().string());
  // The player's key is there: making a 4096-bit one at the lowest priority took over a minute
  // on a loaded machine.
  testing::preparedKeyFolder(dir.path() / "config" / "keys");
  testing::RecordingTools tools;
  SystemBusMock mock;
  ASSERT_TRUE(mock.ready());
  // The player's system bus is the private one; no request leaves the machine.
  testing::ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", mock.address().toStdString());
  settings::serverHost.set("http://127.0.0.1:9");
  // Every day goes to sleep at 23:59.
  nlohmann::json week = nlohmann::json::object();
  for (const char* day : {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"}) {
    week[std::string(day) + "tomode"] = "sleep";
    week[std::string(day) + "to"] = "23:59";
  }
  const auto settingsFolder = HBFileManagementHelper::directory(HBFileManagementHelper::settingsFolder,
                                                                HBFileManagementHelper::applicationSupportDirectory());
  ASSERT_TRUE(settingsFolder.has_value());
  std::ofstream(*settingsFolder / "onOffSchedules.json") << week.dump();

  testing::LogLines log;
  PlayerServices services;
  auto made = services.makeControl();
  MainPlayControl& control = static_cast<MainPlayControlAdapter&>(*made).control();
  const PlaybackEnvironment& env = control.environment();
  ASSERT_TRUE(env.offTime);
  ASSERT_TRUE(env.sleepCommand);
  const TimeZone zone = TimeZone::current();
  const LocalDateTime now = zone.toLocal(std::chrono::system_clock::now());
  const auto offTime = env.offTime();
  ASSERT_TRUE(offTime.has_value());
  const LocalDateTime off = zone.toLocal(*offTime);
  EXPECT_EQ(off.day, now.day);
  EXPECT_EQ(off.hour, 23);
  EXPECT_EQ(off.minute, 59);

  // Before the heartbeat has made the power commands, the sleep is refused and said so.
  EXPECT_FALSE(env.sleepCommand(control));
  EXPECT_EQ(log.count("the power commands are not ready yet"), 1);

  settings::contentDrivenSchedule.set(false);  // sleeps at once, without a wake to book
  services.startHeartbeat(nullptr);
  ASSERT_TRUE(testing::pollUntil([&] { return services.heartbeat() != nullptr; }, 60s));
  EXPECT_TRUE(env.sleepCommand(control));
  EXPECT_TRUE(testing::pollUntil(
      [&] {
        for (const auto& method : mock.methods(SystemBusMock::logind()))
          if (method == "Suspend") return true;
        return false;
      },
      60s))
      << log.text();
  services.stop();
}

}  // namespace
}  // namespace oblanto
