/*
 * Checks how a weekly on/off schedule turns into a wake alarm set by rtcwake, a shutdown booked
 * with logind and timers inside the player, and how the power commands book a wake before the
 * machine goes down. The fixture sets its clock to a Monday at 06:00 Berlin time, and a test
 * stores a schedule file, applies it or calls a power command, then compares the recorded tool
 * runs and D-Bus calls with computed times. The helper and the power commands refer to each other,
 * so both must exist before a command runs. Settings are not part of the fixture, so tests that
 * switch one put it back themselves.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <fstream>

#include "base/settings/settings.h"
#include "machine_test_rig.h"
#include "platform/machine/power_backend_linux.h"
#include "support/log_lines.h"
#include "system_bus_mock.h"
#include "tasks/machine/hb_on_off_schedules_helper.h"
#include "tasks/machine/power_commands.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::RecordedTimers;
using testing::RecordingTools;
using testing::SystemBusMock;

// The dereference needs the zone to be known on the machine that runs the tests.
TimeZone berlin() { return *TimeZone::named("Europe/Berlin"); }
// 14 December 2026 is a Monday.
TimePoint at(int day, int hour, int minute) {
  // Berlin is one hour ahead of UTC for the whole of December, so at(14, 7, 30) is 06:30 UTC and
  // no change of clocks falls between two test times.
  return berlin().fromLocal(LocalDateTime{2026, 12, day, hour, minute, 0});
}
// Whole seconds since 1970, the form rtcwake takes after -t.
std::string epoch(TimePoint t) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count());
}
// logind takes the time of a shutdown as unsigned microseconds. The type matters too, because the
// value is compared inside a QVariant.
qulonglong usec(TimePoint t) {
  return static_cast<qulonglong>(std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count());
}

// On at `from` and off at `to`, Monday to Friday; the weekend has no keys at all. The mode must be
// spelled exactly "off", as a later test with "Off" shows.
json workdays(const char* from, const char* to) {
  json schedule = json::object();
  for (const char* day : {"monday", "tuesday", "wednesday", "thursday", "friday"}) {
    schedule[std::string(day) + "fromon"] = true;
    schedule[std::string(day) + "from"] = from;
    schedule[std::string(day) + "tomode"] = "off";
    schedule[std::string(day) + "to"] = to;
  }
  return schedule;
}

// The members' order matters as in any fixture whose parts hold references: the helper goes first
// at the end, then the power commands, then the backend.
class OnOffScheduleHelper : public ::testing::Test {
 protected:
  OnOffScheduleHelper() : home_("OBLANTO_HOME", dir_.path().string()) {
    // The first route covers only the link-local network, and the second, with destination and
    // mask of zeros, is the default route. Taking the first line would therefore pick the wrong
    // interface: wlan0 is the one to find.
    std::ofstream(dir_ / "route") << "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\n"
                                  << "enp3s0\t0000FEA9\t00000000\t0001\t0\t0\t1000\t0000FFFF\n"
                                  << "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\n";
    // store() opens a file in this folder, and opening a file doesn't create the folder.
    std::filesystem::create_directories(dir_ / "settings");
  }
  void SetUp() override {
    ASSERT_TRUE(mock_.ready());
    backend_ = std::make_unique<LinuxPowerBackend>(mock_.bus(), dir_ / "route");
    // The hooks capture the fixture and look at its members when called. That is why one can use
    // helper_ although the helper is made after the power commands, which it needs itself.
    power_ = std::make_unique<PowerCommands>(
        *backend_,
        PowerCommands::Environment{clock_, [this] { return nextContent_; }, [this] { return helper_->nextOnDate(); },
                                   [this](TimePoint t) {
                                     // Recorded before the throw, so announced_ also holds a time
                                     // whose announcement failed.
                                     announced_.push_back(t);
                                     if (announceFails_) throw std::runtime_error("endpoint not found");
                                   }});
    helper_ = std::make_unique<HBOnOffSchedulesHelper>(HBOnOffSchedulesHelper::Environment{
        clock_, berlin, dir_ / "settings" / "onOffSchedules.json", *backend_, *power_, timers_});
  }
  // Opening the file empties it, so each call replaces the whole schedule.
  void store(const std::string& text) { std::ofstream(dir_ / "settings" / "onOffSchedules.json") << text; }
  std::vector<std::string> rtcwake() {
    std::vector<std::string> runs;
    for (const auto& r : tools_.toolRuns())
      if (r.starts_with("rtcwake|")) runs.push_back(r.substr(8));
    return runs;
  }
  // Bookings only; a cancelled shutdown stays in the list, because the mock records calls and not
  // the state they lead to.
  std::vector<SystemBusMock::Call> scheduled() {
    std::vector<SystemBusMock::Call> out;
    for (auto& c : mock_.calls(SystemBusMock::logind()))
      if (c.method == "ScheduleShutdown") out.push_back(c);
    return out;
  }

  testing::TempDir dir_;
  testing::ScopedEnv home_;
  int app_ = (testing::ensureApplication(), 0);
  RecordingTools tools_;
  SystemBusMock mock_;
  // Ninety minutes before the 07:30 used by most schedules here, so Monday's on time is still
  // ahead.
  ManualClock clock_{at(14, 6, 0)};
  RecordedTimers timers_;
  std::optional<TimePoint> nextContent_;
  std::vector<TimePoint> announced_;
  bool announceFails_ = false;
  std::unique_ptr<LinuxPowerBackend> backend_;
  std::unique_ptr<PowerCommands> power_;
  std::unique_ptr<HBOnOffSchedulesHelper> helper_;
};

TEST_F(OnOffScheduleHelper, AWorkweekBecomesTheNextWakeAlarmABookedShutdownAndTheOffTimer) {
  store(workdays("07:30", "22:00").dump());
  EXPECT_EQ(helper_->updateOnOffSchedules(), std::nullopt);
  EXPECT_EQ(helper_->schedulesSetForDay(), "monday");
  // Nothing of the player's was booked before: nobody's alarm is cleared; the next 07:30 is the alarm.
  EXPECT_THAT(rtcwake(), ElementsAre("-m no -t " + epoch(at(14, 7, 30))));
  EXPECT_THAT(mock_.methods(SystemBusMock::logind()), ElementsAre("ScheduleShutdown"));
  // The daily application has no task and so no password: each run must use sudo's non-prompting
  // form.
  for (const auto& run : tools_.sudoRuns()) EXPECT_THAT(run, ::testing::StartsWith("-n|--|"));
  const auto booked = scheduled();
  ASSERT_EQ(booked.size(), 1u);
  EXPECT_EQ(booked[0].arguments, (QVariantList{QString("poweroff"), usec(at(14, 22, 0))}));
  {
    // The block ends the lock before the helper runs again, since the timer setters take the same
    // mutex.
    std::lock_guard lock(timers_.mutex);
    // From 06:00 to 22:00 are 16 hours, less ten seconds: the player's own timer fires just before
    // the shutdown booked with logind. The on timer covers the 90 minutes until 07:30.
    EXPECT_EQ(timers_.off, std::chrono::milliseconds(16h - 10s));
    EXPECT_EQ(timers_.on, std::chrono::milliseconds(90min));
  }

  // The player's own bookings are known after a restart and replaced; a schedule removed takes
  // them back.
  helper_.reset();
  // A new helper on the same folder stands for the restarted player. It shares no memory with the
  // old one, so what was booked must have been kept outside of it.
  helper_ = std::make_unique<HBOnOffSchedulesHelper>(HBOnOffSchedulesHelper::Environment{
      clock_, berlin, dir_ / "settings" / "onOffSchedules.json", *backend_, *power_, timers_});
  store("{}");
  EXPECT_EQ(helper_->updateOnOffSchedules(), std::nullopt);
  EXPECT_THAT(rtcwake(), ElementsAre("-m no -t " + epoch(at(14, 7, 30)), "-m disable"));
  EXPECT_THAT(mock_.methods(SystemBusMock::logind()), ElementsAre("ScheduleShutdown", "CancelScheduledShutdown"));
  // A second run with the same blank schedule must not disable the alarm again, as it might be
  // somebody else's by now.
  EXPECT_EQ(helper_->updateOnOffSchedules(), std::nullopt);
  EXPECT_EQ(rtcwake().size(), 2u) << "nothing booked, nothing to take back";
}

// The heartbeat's daily application returns at once while the machine takes its time, and is
// queued once however often the heartbeat asks meanwhile.
TEST_F(OnOffScheduleHelper, TheDailyApplicationNeverHoldsTheHeartbeat) {
  store(workdays("07:30", "22:00").dump());
  const std::string go = (dir_ / "go").string();
  {
    std::ofstream script(tools_.path("rtcwake"));
    script << "#!/bin/sh\ni=0\nwhile [ ! -f '" << go << "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n"
           << "printf 'rtcwake|%s\\n' \"$*\" >> '" << tools_.path("tools.log") << "'\n";
  }
  // Atomic because the callback can run on a thread other than the one that polls here.
  std::atomic<int> done = 0;
  const auto asked = std::chrono::steady_clock::now();
  for (int beat = 0; beat < 3; ++beat)
    helper_->updateOnOffSchedulesLater([&done](const std::optional<std::string>& error) {
      EXPECT_EQ(error, std::nullopt);
      ++done;
    });
  // Far less than the 30 seconds the script could take, and enough for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s) << "the heartbeat waited for the machine";
  // The script is still waiting, so the day must not be marked as set yet; it is marked when the
  // application is through.
  EXPECT_EQ(helper_->schedulesSetForDay(), "");
  std::ofstream(dir_ / "go");
  EXPECT_TRUE(testing::waitFor([&] { return done == 1; }));
  EXPECT_EQ(helper_->schedulesSetForDay(), "monday");
  EXPECT_THAT(rtcwake(), ElementsAre("-m no -t " + epoch(at(14, 7, 30))));
  EXPECT_EQ(done, 1) << "asked three times while queued: applied once";
}

TEST_F(OnOffScheduleHelper, TheOffTimerReappliesThenShutsDown) {
  store(workdays("07:30", "22:00").dump());
  helper_->updateOnOffSchedules();
  // 22:00 less ten seconds, the moment at which the off timer would fire.
  clock_.set(at(14, 21, 59) + 50s);
  // The action is copied under the lock and called without it: it applies the schedule again,
  // which sets the timers and takes the same mutex.
  std::function<void()> fire;
  {
    std::lock_guard lock(timers_.mutex);
    fire = timers_.offAction;
  }
  ASSERT_TRUE(fire);
  fire();
  // Waits up to ten seconds (400 times 25 ms). back() has an element to look at, because the first
  // application already booked a shutdown.
  for (int i = 0; i < 400 && mock_.methods(SystemBusMock::logind()).back() != "PowerOff"; ++i)
    std::this_thread::sleep_for(25ms);
  // PowerOff must be the last call, after the booking made by the new application.
  EXPECT_EQ(mock_.methods(SystemBusMock::logind()).back(), "PowerOff");
  // Re-applied first: the alarm is Tuesday's 07:30 now that Monday's has passed.
  EXPECT_EQ(rtcwake().back(), "-m no -t " + epoch(at(15, 7, 30)));
}

// One helper goes through the files in turn, so the log lines also depend on what came before: a
// player without schedules is told from one that has lost them.
TEST_F(OnOffScheduleHelper, BadFilesLogAndTheOtherDaysStillApply) {
  testing::LogLines log;
  store("");
  EXPECT_EQ(helper_->updateOnOffSchedules(), std::nullopt);
  EXPECT_EQ(log.count("player has no on off schedules"), 1);
  store("{not json");
  EXPECT_EQ(helper_->updateOnOffSchedules(), "serializationFailed");
  // The day counts as set even though the file couldn't be read.
  EXPECT_EQ(helper_->schedulesSetForDay(), "monday");
  store("{}");
  EXPECT_EQ(helper_->updateOnOffSchedules(), std::nullopt);
  EXPECT_EQ(log.count("player has no schedules anymore"), 1);
  EXPECT_THAT(rtcwake(), IsEmpty()) << "no alarm was set or cleared";

  json schedule = workdays("07:30", "22:00");
  // There is no hour 25. The bad on time costs Monday its off event too, which is why no shutdown
  // is booked for the 14th.
  schedule["mondayfrom"] = "25:00";
  // Only the off event is lost through the spelling; Tuesday's on time stays valid.
  schedule["tuesdaytomode"] = "Off";
  store(schedule.dump());
  EXPECT_EQ(helper_->updateOnOffSchedules(), std::nullopt);
  EXPECT_EQ(log.count("on/off schedule for monday left out"), 1);
  // Monday is gone, Tuesday has no off event: the wake is Tuesday's, the shutdown Wednesday's.
  EXPECT_EQ(rtcwake().back(), "-m no -t " + epoch(at(15, 7, 30)));
  EXPECT_EQ(scheduled().back().arguments, (QVariantList{QString("poweroff"), usec(at(16, 22, 0))}));
}

// With this setting the schedule isn't booked ahead. The wake is chosen when a power command runs,
// as the tests further down show.
TEST_F(OnOffScheduleHelper, AContentDrivenPlayerTakesNoRepeatingEvents) {
  settings::contentDrivenSchedule.set(true);
  store(workdays("07:30", "22:00").dump());
  EXPECT_EQ(helper_->updateOnOffSchedules(), std::nullopt);
  EXPECT_THAT(rtcwake(), IsEmpty());
  EXPECT_THAT(scheduled(), IsEmpty());
  settings::contentDrivenSchedule.set(false);
}

// The same failure is reported in two ways: the daily run answers without an error, while a task
// gets the tool's failure as its result.
TEST_F(OnOffScheduleHelper, AFailedPowerSettingFailsTheTaskButNotTheDailyRun) {
  store(workdays("07:30", "22:00").dump());
  tools_.failWith(Tool::rtcwake, 1);
  EXPECT_EQ(helper_->updateOnOffSchedules(), std::nullopt);
  EXPECT_EQ(helper_->applyForTask(), "Process exited with non-zero code");
  // Held until the test ends, which is fine as the helper isn't called again.
  std::lock_guard lock(timers_.mutex);
  EXPECT_FALSE(timers_.off) << "no off timer without the power setting";
}

// A wake alarm that cannot be cleared leaves no shutdown booked: a schedule without an off event
// takes the old shutdown back, logs the alarm's failure and clears the alarm on the next run.
TEST_F(OnOffScheduleHelper, AWakeAlarmThatCannotBeClearedStillTakesTheShutdownBack) {
  store(workdays("07:30", "22:00").dump());
  ASSERT_EQ(helper_->updateOnOffSchedules(), std::nullopt);
  ASSERT_EQ(scheduled().size(), 1u);
  tools_.failWith(Tool::rtcwake, 1);
  // An on time without an off time: the alarm has to change and the booked shutdown has to go.
  json onOnly = json::object();
  onOnly["tuesdayfromon"] = true;
  onOnly["tuesdayfrom"] = "07:30";
  store(onOnly.dump());
  testing::LogLines log;
  helper_->updateOnOffSchedules();
  EXPECT_THAT(mock_.methods(SystemBusMock::logind()), ElementsAre("ScheduleShutdown", "CancelScheduledShutdown"));
  // The count is exact, so the failure must be logged once and not for each later step.
  EXPECT_EQ(log.count("error trying to delete repeat pmset settings: "), 1) << log.text();
  std::filesystem::remove(tools_.path("rtcwake.status"));
  store("{}");
  EXPECT_EQ(helper_->updateOnOffSchedules(), std::nullopt);
  // The failed attempts aren't in the log, so "-m disable" here comes from the last run. It shows
  // that the alarm was still remembered as booked after the failure.
  EXPECT_THAT(rtcwake(), ElementsAre("-m no -t " + epoch(at(14, 7, 30)), "-m disable"));
  EXPECT_THAT(mock_.methods(SystemBusMock::logind()), ElementsAre("ScheduleShutdown", "CancelScheduledShutdown"))
      << "nothing is booked any more";
}

// One row of the table below: when the next content starts, which command is given, and what must
// be booked and called.
struct ContentDriven {
  const char* name;
  std::optional<std::chrono::seconds> contentIn;  // next content start from now
  bool shutdown;                                  // else sleep
  std::optional<std::chrono::seconds> bookedIn;   // none: nothing booked
  const char* logind;                             // the last call, "" for none
};

// Adds the row as a parameter to the fixture above. None of these cases stores a schedule, so the
// content start alone decides the wake.
class ContentDrivenPower : public OnOffScheduleHelper, public ::testing::WithParamInterface<ContentDriven> {};

TEST_P(ContentDrivenPower, BooksTheWakeThenGoes) {
  const ContentDriven& c = GetParam();
  settings::contentDrivenSchedule.set(true);
  if (c.contentIn) nextContent_ = clock_.now() + *c.contentIn;
  // The shutdown has no answer to check, but sleep says whether the machine was really sent to
  // sleep, which the row expects only where it names Suspend.
  if (c.shutdown) power_->shutdownCommand();
  else EXPECT_EQ(power_->sleepCommand(), std::string(c.logind) == "Suspend");
  // Put back before the checks, so a failed one can't leave the setting on for the next test.
  settings::contentDrivenSchedule.set(false);
  if (c.bookedIn) {
    EXPECT_THAT(rtcwake(), ElementsAre("-m no -t " + epoch(clock_.now() + *c.bookedIn)));
    // The server must be told exactly the time the alarm was set to, and only once.
    EXPECT_EQ(announced_, std::vector<TimePoint>{clock_.now() + *c.bookedIn});
  } else {
    EXPECT_THAT(rtcwake(), IsEmpty());
  }
  const auto methods = mock_.methods(SystemBusMock::logind());
  EXPECT_EQ(methods.empty() ? "" : methods.back(), c.logind);
}

// Content in 60 s is too close for a shutdown, so the wake moves out to 120 s. Sleep is refused
// for content in 240 s, as that is under the 300 s limit, and nothing is booked. With no content
// known the wake comes after 604800 s, which is 7 times 86400. Content in five hours is used as it
// is.
INSTANTIATE_TEST_SUITE_P(Table, ContentDrivenPower,
                         ::testing::Values(ContentDriven{"shutdownNotBeforeTwoMinutes", 60s, true, 120s, "PowerOff"},
                                           ContentDriven{"sleepRefusedUnderFiveMinutes", 240s, false, std::nullopt, ""},
                                           ContentDriven{"nothingKnownIsAWeek", std::nullopt, true, 604800s,
                                                         "PowerOff"},
                                           ContentDriven{"sleepUntilContent", 5h, false, 5h, "Suspend"}),
                         [](const auto& info) { return std::string(info.param.name); });

// On time is 08:00 and content starts at 11:00, so 08:00 wins. The schedule is only stored and
// never applied here: nextOnDate() has to find it by itself.
TEST_F(OnOffScheduleHelper, TheEarlierOfOnTimeAndContentStartWakes) {
  store(workdays("08:00", "22:00").dump());  // Monday 06:00: on in two hours
  nextContent_ = clock_.now() + 5h;
  settings::contentDrivenSchedule.set(true);
  power_->shutdownCommand();
  settings::contentDrivenSchedule.set(false);
  EXPECT_THAT(rtcwake(), ElementsAre("-m no -t " + epoch(at(14, 8, 0))));
}

// The announcement throws, and both commands must then leave the machine running: a server that
// doesn't know the wake time would find the player gone without notice.
TEST_F(OnOffScheduleHelper, AWakeTheServerWasNotToldOfKeepsTheMachineUp) {
  announceFails_ = true;
  settings::contentDrivenSchedule.set(true);
  power_->shutdownCommand();
  EXPECT_FALSE(power_->sleepCommand());
  settings::contentDrivenSchedule.set(false);
  EXPECT_THAT(mock_.methods(SystemBusMock::logind()), IsEmpty());
}

// Without the setting neither command looks for a wake time; both go straight to logind.
TEST_F(OnOffScheduleHelper, APlayerNotContentDrivenBooksNothing) {
  power_->shutdownCommand();
  EXPECT_TRUE(power_->sleepCommand());
  EXPECT_THAT(rtcwake(), IsEmpty());
  EXPECT_THAT(mock_.methods(SystemBusMock::logind()), ElementsAre("PowerOff", "Suspend"));
}

TEST_F(OnOffScheduleHelper, AFailedSleepAnswersFalse) {
  // Both ways have to fail for this case: after logind's refusal systemctl is tried, and its
  // success would make the answer true.
  ASSERT_TRUE(mock_.failMethod(SystemBusMock::logind(), "org.freedesktop.login1.Manager", "Suspend", "b",
                               "org.freedesktop.DBus.Error.AccessDenied"));
  tools_.failWith(Tool::systemctl, 1);
  EXPECT_FALSE(power_->sleepCommand());
}

// Three updates in a row: a proxy is set, then blank, then not set at all. The first switches the
// card from d to g, the second back to d, and the third finds d in place and changes nothing.
TEST_F(OnOffScheduleHelper, WakeOnMagicPacketsFollowsTheCommandProxyOnTheDefaultRoute) {
  settings::hasCommandProxy.set(std::string("proxy-1"));
  power_->updateWakeOnMagicPacket();
  settings::hasCommandProxy.set(std::string());
  power_->updateWakeOnMagicPacket();
  settings::hasCommandProxy.set(std::nullopt);
  power_->updateWakeOnMagicPacket();
  // Each time the setting is read first and only changed when it differs.
  EXPECT_THAT(tools_.toolRuns(), ElementsAre("ethtool|wlan0", "ethtool|-s wlan0 wol g", "ethtool|wlan0",
                                             "ethtool|-s wlan0 wol d", "ethtool|wlan0"));
  // Reading the mode needs no privilege, so only the two changes go through sudo.
  EXPECT_THAT(tools_.sudoRuns(), ElementsAre("-n|--|" + tools_.path("ethtool") + "|-s|wlan0|wol|g|",
                                             "-n|--|" + tools_.path("ethtool") + "|-s|wlan0|wol|d|"));
  // "Supports Wake-on:" contains the same words, so the parser must take the line that begins with
  // them: d, not pumbg. Without such a line there is no value, which differs from a card whose
  // wake-up is switched off.
  EXPECT_EQ(LinuxPowerBackend::wakeOnModes("\tSupports Wake-on: pumbg\n\tWake-on: d\n"), "d");
  EXPECT_EQ(LinuxPowerBackend::wakeOnModes("\tLink detected: yes\n"), std::nullopt);
}

}  // namespace
}  // namespace oblanto
