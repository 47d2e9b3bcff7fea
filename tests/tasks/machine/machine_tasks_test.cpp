#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <thread>

#include "base/settings/settings.h"
#include "machine_test_rig.h"
#include "platform/machine/power_backend_linux.h"
#include "platform/machine/system_settings_linux.h"
#include "system_bus_mock.h"
#include "tasks/hb_task_handler.h"
#include "tasks/machine/hb_on_off_schedules_helper.h"
#include "tasks/machine/linux_machine_control.h"
#include "tasks/machine/power_commands.h"
#include "tasks/machine/vpn_folder.h"
#include "tasks/model/task_records.h"
#include "tasks/password_request.h"
#include "tasks/server_task_operations.h"

namespace oblanto {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::PasswordServer;
using testing::RecordedTimers;
using testing::RecordingTools;
using testing::SystemBusMock;
using testing::waitFor;

constexpr const char* kPassword = "Right horse 42";

// Members are built in the order of their declaration and destroyed in reverse, so each one is
// declared after those it refers to.
class MachineTasks : public ::testing::Test {
 protected:
  MachineTasks() : home_("OBLANTO_HOME", dir_.path().string()) {
    // This has the layout of the kernel's route table: destination and mask are all zeros, which
    // makes eth7 the default route.
    std::ofstream(dir_ / "route")
        << "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\tMTU\tWindow\tIRTT\n"
        << "eth7\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
  }
  // Each object is handed references to those built before it, so the order here follows the
  // dependencies and can't be shuffled.
  void SetUp() override {
    ASSERT_TRUE(mock_.ready());
    system_ = std::make_unique<LinuxSystemSettings>(mock_.bus(), dir_ / "timesyncd.conf.d" / "oblanto.conf");
    backend_ = std::make_unique<LinuxPowerBackend>(mock_.bus(), dir_ / "route");
    // The three hooks left empty are the next content start, the next on date and the announcement
    // of a wake. The schedule tests fill them.
    power_ = std::make_unique<PowerCommands>(*backend_, PowerCommands::Environment{clock_, {}, {}, {}});
    schedules_ = std::make_unique<HBOnOffSchedulesHelper>(
        HBOnOffSchedulesHelper::Environment{clock_, [] { return *TimeZone::named("Europe/Berlin"); },
                                            dir_ / "settings" / "onOffSchedules.json", *backend_, *power_, timers_});
    // The zone is read through a callback, so a test can change zoneInForce_ after the set-up.
    // Restarting the player and reacting to a rename are only counted.
    machine_ = std::make_unique<LinuxMachineControl>(LinuxMachineControl::Environment{
        *system_, *power_, *schedules_, [this] { return zoneInForce_; },
        [this](const Task& task) { return PasswordRequest::getPassword(server_, "https://manage.test", task); },
        [this] { ++playerRestarts_; }, [this] { ++renames_; }});
    // The handler passes itself to this factory, so the operations can refer to the handler that
    // owns them. They get machine_ as a plain pointer and don't keep it alive.
    handler_ = std::make_unique<HBTaskHandler>(nullptr, clock_, nullptr, [this](HBTaskHandler& h) {
      return std::make_unique<ServerTaskOperations>(h, PlayerTaskHooks{}, server_, dir_ / "settings", machine_.get());
    });
  }
  // The handler goes first because its operations still point to machine_. The machine control
  // goes next, while the settings, schedules and password server it refers to still exist.
  void TearDown() override {
    handler_.reset();
    machine_.reset();
  }

  // Sends one task and returns its uuid: "T1", "T2" and so on. The same counter is the date, so a
  // later task has a later date. Fields in `extra` are merged last and win over the defaults. The
  // wait ends after about 20 seconds (800 polls of 25 ms) and its result isn't checked here, so a
  // timeout shows up in the caller's expectations.
  std::string run(const std::string& type, json extra = json::object(), bool waitForFinal = true) {
    const std::string uuid = "T" + std::to_string(++tasks_);
    json task = {{"uuid", uuid}, {"taskdone", 0}, {"date", tasks_}, {"tasktype", type}};
    task.update(extra);
    // The false says that the list is not complete, so earlier tasks missing from it don't count
    // as dropped by the server.
    handler_->handleTasks(std::move(*decodeTaskList(json::array({task}))), false);
    if (waitForFinal) waitFor([&] { return final(uuid); });
    return uuid;
  }
  // Success and failure both count as final. A uuid the handler hasn't stored yet is not final,
  // which lets run() poll from the moment it hands the task over.
  bool final(const std::string& uuid) {
    auto stored = handler_->storedTask(uuid);
    return stored && stored->taskdone != kTaskOpen;
  }
  // "(none)" tells a task that was never stored from one stored without a message.
  std::string message(const std::string& uuid) {
    auto stored = handler_->storedTask(uuid);
    return stored ? stored->message.value_or("") : "(none)";
  }
  // The runs with the task's password (the others are the password-less power commands).
  std::vector<std::string> privilegedRuns() {
    std::vector<std::string> runs;
    for (const auto& r : tools_.sudoRuns())
      if (r.starts_with("-S|")) runs.push_back(r);
    return runs;
  }
  // The server's next complete list no longer holds the special tasks: their second phase runs.
  void serverDropsEverything() { handler_->handleTasks({}, true); }

  // Comes first because home_ takes its path from it, and because the files of the other members
  // must exist until those are gone.
  testing::TempDir dir_;
  testing::ScopedEnv home_;
  // The comma expression runs ensureApplication() at this point of the construction, before the
  // mock bus and the tools are made. The number itself carries nothing.
  int app_ = (testing::ensureApplication(), 0);
  RecordingTools tools_;
  SystemBusMock mock_;
  ManualClock clock_{SystemClock::shared().now()};
  PasswordServer server_;
  RecordedTimers timers_;
  // Compared with the requested zone when a task runs, so a test sets it before run().
  std::string zoneInForce_ = "Etc/UTC";
  int playerRestarts_ = 0, renames_ = 0, tasks_ = 0;
  std::unique_ptr<LinuxSystemSettings> system_;
  std::unique_ptr<LinuxPowerBackend> backend_;
  std::unique_ptr<PowerCommands> power_;
  std::unique_ptr<HBOnOffSchedulesHelper> schedules_;
  std::unique_ptr<LinuxMachineControl> machine_;
  std::unique_ptr<HBTaskHandler> handler_;
};

// The plain case: one password request, one D-Bus call, and no tool started.
TEST_F(MachineTasks, AZoneIsSetOverTimedatedWithTheTasksPassword) {
  const auto uuid = run("changetimezone", {{"definition", {{"timezone", "Europe/Berlin"}}}});
  EXPECT_EQ(message(uuid), "Changed timezone.");
  const auto calls = mock_.calls(SystemBusMock::timedated());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "SetTimezone");
  // The second argument is timedated's interactive flag. With false, polkit refuses at once
  // instead of asking somebody for a password, and the refusal can lead on to sudo.
  EXPECT_EQ(calls[0].arguments, (QVariantList{QString("Europe/Berlin"), false}));
  EXPECT_EQ(server_.count(), 1);
  EXPECT_EQ(server_.urls, std::vector<std::string>{"https://manage.test/9.5/b2xjf9ew/gdofjwz"});
  // The payload is a string that holds JSON, not a nested object, hence the comparison with
  // dump().
  EXPECT_EQ(server_.bodies[0]["payload"], json({{"uuid", uuid}}).dump());
  EXPECT_THAT(privilegedRuns(), IsEmpty()) << "timedated took the call: no privileged run";
  EXPECT_THAT(tools_.toolRuns(), IsEmpty()) << "no schedule, no booking to take back";
}

// The zone in force is compared before anything else, so the task ends with a message of its own
// and neither the server nor timedated hears of it.
TEST_F(MachineTasks, AZoneAlreadyInForceFetchesNoPassword) {
  zoneInForce_ = "Europe/Berlin";
  const auto uuid = run("changetimezone", {{"definition", {{"timezone", "Europe/Berlin"}}}});
  EXPECT_EQ(message(uuid), "The requested timezone is already configured.");
  EXPECT_EQ(server_.count(), 0);
  EXPECT_THAT(mock_.methods(SystemBusMock::timedated()), IsEmpty());
}

// The bus answers SetTimezone with an error, yet the task must still succeed, with the same
// message as over D-Bus.
TEST_F(MachineTasks, WherePolkitRefusesTheToolRunsUnderSudoWithThePasswordOnItsInput) {
  ASSERT_TRUE(mock_.failMethod(SystemBusMock::timedated(), "org.freedesktop.timedate1", "SetTimezone", "sb",
                               "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"));
  const auto uuid = run("changetimezone", {{"definition", {{"timezone", "America/Argentina/Buenos_Aires"}}}});
  EXPECT_EQ(message(uuid), "Changed timezone.");
  // With -S sudo reads the password from its input, and -k makes it ignore cached credentials, so
  // the password is needed on each run. The double bar is the blank prompt given to -p. The
  // password itself must not appear among the arguments, which other processes could list.
  EXPECT_THAT(privilegedRuns(), ElementsAre("-S|-k|-p||--|" + tools_.path("timedatectl") +
                                            "|set-timezone|America/Argentina/Buenos_Aires|"));
  EXPECT_THAT(tools_.passwordsGiven(), ElementsAre(kPassword));
}

// One refused task and the exact message stored for it. A change of wording has to be made here as
// well.
struct Refusal {
  const char* type;
  json definition;
  const char* message;
};

TEST_F(MachineTasks, HostileValuesAreRefusedBeforeAnyCall) {
  // Each row breaks a different rule: a well-formed zone that doesn't exist, names that are really
  // paths, control characters, a leading dash that a tool would read as an option, a shell
  // separator, and a line break that would add a second setting to the drop-in file.
  const std::vector<Refusal> cases = {
      {"changetimezone",
       {{"timezone", "Europe/Nowhere"}},
       "Error while trying to change timezone: the system does not know the time zone \"Europe/Nowhere\""},
      {"changetimezone",
       {{"timezone", "../etc"}},
       "Error while trying to change timezone: \"../etc\" is not a time zone name"},
      {"changetimezone",
       {{"timezone", "/etc/passwd"}},
       "Error while trying to change timezone: \"/etc/passwd\" is not a time zone name"},
      {"changedevicename",
       {{"devicename", "Lobby\nscreen"}},
       "Error while trying to change devicename: the name holds a control character"},
      {"changedevicename",
       {{"devicename", "bell\x07"}},
       "Error while trying to change devicename: the name holds a control character"},
      {"changedevicename", {{"devicename", ""}}, "Error while trying to change devicename: the name is empty"},
      {"setntp", {{"ntp_server", "-o"}}, "Error trying to set NTP server: \"-o\" is not a host name or address"},
      {"setntp", {{"ntp_server", "a;b"}}, "Error trying to set NTP server: \"a;b\" is not a host name or address"},
      {"setntp",
       {{"ntp_server", "pool.ntp.org\nNTP=evil"}},
       "Error trying to set NTP server: \"pool.ntp.org\nNTP=evil\" is not a host name or address"},
  };
  for (const auto& c : cases) {
    const auto uuid = run(c.type, {{"definition", c.definition}});
    EXPECT_EQ(message(uuid), c.message);
  }
  // Checked once for all nine rows: the values are refused before the password is fetched, so even
  // the server must not have been asked.
  EXPECT_EQ(server_.count(), 0);
  EXPECT_THAT(mock_.methods(SystemBusMock::timedated()), IsEmpty());
  EXPECT_THAT(mock_.methods(SystemBusMock::hostnamed()), IsEmpty());
  EXPECT_THAT(tools_.sudoRuns(), IsEmpty());
}

// The two blanks in a row, the long dash and the umlaut must arrive unchanged, which rules out
// splitting or trimming the name on its way.
TEST_F(MachineTasks, ANameWithBlanksReachesHostnamedWhole) {
  const auto uuid = run("changedevicename", {{"definition", {{"devicename", "Lobby screen  2 – Süd"}}}});
  EXPECT_EQ(message(uuid), "Changed Devicename.");
  const auto calls = mock_.calls(SystemBusMock::hostnamed());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "SetPrettyHostname");
  EXPECT_EQ(calls[0].arguments, (QVariantList{QString::fromUtf8("Lobby screen  2 – Süd"), false}));
  // The callback given to the machine control runs once for the one rename.
  EXPECT_EQ(renames_, 1);
}

// The order matters: the file must be in place before timesyncd restarts and reads it, and network
// time is switched on after that.
TEST_F(MachineTasks, ATimeServerIsADropInThenTimesyncdRestartsAndNetworkTimeIsOn) {
  const auto uuid = run("setntp", {{"definition", {{"ntp_server", "ntp1.example.org"}}}});
  EXPECT_EQ(message(uuid), "NTP server changed");
  const auto dropIn = dir_ / "timesyncd.conf.d" / "oblanto.conf";
  EXPECT_EQ(testing::readText(dropIn), LinuxSystemSettings::ntpDropInText("ntp1.example.org"));
  ASSERT_EQ(privilegedRuns().size(), 1u);
  // -D creates the missing timesyncd.conf.d folder, and mode 0644 lets the daemon read a file that
  // belongs to root. The path of the source file lies between the two parts checked here and is
  // left open.
  EXPECT_THAT(privilegedRuns()[0],
              ::testing::StartsWith("-S|-k|-p||--|" + tools_.path("install") + "|-D|-m|0644|-o|root|-g|root|"));
  EXPECT_THAT(privilegedRuns()[0], ::testing::EndsWith("|" + dropIn.string() + "|"));
  const auto restarts = mock_.calls(SystemBusMock::systemd());
  ASSERT_FALSE(restarts.empty());
  // Only the last systemd call is compared, so other calls before the restart are allowed.
  // "replace" is the job mode: a conflicting job already queued gives way.
  EXPECT_EQ(restarts.back().method, "RestartUnit");
  EXPECT_EQ(restarts.back().arguments, (QVariantList{QString("systemd-timesyncd.service"), QString("replace")}));
  const auto time = mock_.calls(SystemBusMock::timedated());
  ASSERT_EQ(time.size(), 1u);
  EXPECT_EQ(time[0].method, "SetNTP");
  // Network time on, and no interactive authorization.
  EXPECT_EQ(time[0].arguments, (QVariantList{true, false}));
}

// A failed step ends the sequence. Here install fails, so SetNTP must not follow and the tool's
// failure becomes the message.
TEST_F(MachineTasks, WhenTheServerCannotBeSetNetworkTimeIsNotSwitchedOn) {
  tools_.failWith(Tool::install, 1);
  const auto uuid = run("setntp", {{"definition", {{"ntp_server", "192.0.2.10"}}}});
  EXPECT_EQ(message(uuid), "Error trying to set NTP server: Process exited with non-zero code");
  EXPECT_THAT(mock_.methods(SystemBusMock::timedated()), IsEmpty());
}

TEST_F(MachineTasks, PasswordAnswersThatAreNoPasswordRunNothingPrivileged) {
  // The outcome holds an error text if the request itself failed, the HTTP status if there was
  // one, and the body.
  struct Answer {
    RequestOutcome outcome;
    const char* message;
  };
  // The second row shows that the status counts before the body: even the right password is
  // refused when it comes with 401. The last row never got an answer, so it has an error text and
  // no status.
  for (const Answer& a :
       {Answer{{std::nullopt, 200, "PASSWORD_ERROR"}, "unprivilegedTask"},
        Answer{{std::nullopt, 401, "Right horse 42"}, "invalidResponse"},
        Answer{{std::nullopt, 200, ""}, "requestError(the answer had no body)"},
        Answer{{std::string("connection refused"), std::nullopt, ""}, "requestError(connection refused)"}}) {
    server_.answer = a.outcome;
    const auto uuid = run("changetimezone", {{"definition", {{"timezone", "Europe/Berlin"}}}});
    EXPECT_EQ(message(uuid), std::string("Error while trying to change timezone: ") + a.message);
    // Set afresh so that the second task meets the same answer as the first.
    server_.answer = a.outcome;
    // The time server task hides the reason: all four answers give the same general message,
    // unlike the zone task above.
    EXPECT_EQ(message(run("setntp", {{"definition", {{"ntp_server", "ntp.example.org"}}}})),
              "Error trying to start task");
  }
  EXPECT_THAT(mock_.methods(SystemBusMock::timedated()), IsEmpty());
  EXPECT_THAT(tools_.sudoRuns(), IsEmpty());
}

// Power tasks have two phases. The first stores the message, which the server can still collect
// while the player runs; the second acts once a complete list no longer names the task.
TEST_F(MachineTasks, ShutdownStandbyAndRestartActOnlyOnceTheServerDroppedThem) {
  const auto shutdown = run("shutdownos");
  const auto standby = run("standby");
  const auto restart = run("restartmediabrowser");
  EXPECT_EQ(message(shutdown), "Player will shut down");
  EXPECT_EQ(message(standby), "Activated standby");
  EXPECT_EQ(message(restart), "oblanto will restart");
  // Queued work has to be finished first, otherwise an empty list of calls would prove nothing.
  machine_->drain();
  EXPECT_THAT(mock_.methods(SystemBusMock::logind()), IsEmpty());
  EXPECT_EQ(playerRestarts_, 0);

  serverDropsEverything();
  // Two of the three tasks go to logind and the third restarts only the player. The wait needs two
  // calls, and the drain after it gives a surplus call the chance to show up.
  ASSERT_TRUE(waitFor([&] { return mock_.methods(SystemBusMock::logind()).size() >= 2; }));
  machine_->drain();
  EXPECT_THAT(mock_.methods(SystemBusMock::logind()), ElementsAre("PowerOff", "Suspend"));
  // logind's interactive flag, false for the same reason as with timedated.
  EXPECT_EQ(mock_.calls(SystemBusMock::logind())[0].arguments, QVariantList{false});
  EXPECT_EQ(playerRestarts_, 1);

  // Once done, never again.
  serverDropsEverything();
  machine_->drain();
  EXPECT_EQ(mock_.methods(SystemBusMock::logind()).size(), 2u);
  EXPECT_EQ(playerRestarts_, 1);
}

// A wake-up reaching a player that is already running is turned into a reboot if it names the
// command proxy set on this player. The task keeps its uuid and follows the two phases of the
// other power tasks.
TEST_F(MachineTasks, AWakeUpThroughACommandProxyRebootsUnderItsOwnUuid) {
  settings::hasCommandProxy.set(std::string("proxy-7"));
  const auto uuid = run("wakeup", {{"definition", {{"via", "proxy-7"}}}});
  auto stored = handler_->storedTask(uuid);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->recordName(), "RebootTask");
  EXPECT_EQ(message(uuid), "Player will reboot");
  machine_->drain();
  EXPECT_THAT(mock_.methods(SystemBusMock::logind()), IsEmpty());
  serverDropsEverything();
  ASSERT_TRUE(waitFor([&] { return !mock_.methods(SystemBusMock::logind()).empty(); }));
  EXPECT_THAT(mock_.methods(SystemBusMock::logind()), ElementsAre("Reboot"));

  // The same task without a matching proxy ends at once. This also puts the setting back, which is
  // not a member of the fixture and would outlive it.
  settings::hasCommandProxy.set(std::string());
  EXPECT_EQ(message(run("wakeup", {{"definition", {{"via", "proxy-7"}}}})), "Already awake");
}

// The command is called directly, without a task and so without a password. Sudo's -n makes it
// fail rather than prompt where the rules don't allow the command.
TEST_F(MachineTasks, WhenLogindRefusesSystemctlRunsUnderPasswordlessSudo) {
  ASSERT_TRUE(mock_.failMethod(SystemBusMock::logind(), "org.freedesktop.login1.Manager", "Reboot", "b",
                               "org.freedesktop.DBus.Error.AccessDenied"));
  power_->restartCommand();
  // The sudo log holds the full path of the tool, the tool log just its name. Together they show
  // that systemctl was started once, and through sudo.
  EXPECT_THAT(tools_.sudoRuns(), ElementsAre("-n|--|" + tools_.path("systemctl") + "|reboot|"));
  EXPECT_THAT(tools_.toolRuns(), ElementsAre("systemctl|reboot"));
}

TEST_F(MachineTasks, AProxyPlayerWakesTheClientsWithAnAddressAndListsThoseItSentTo) {
  // Two of the five clients can be woken. The second has no address, the third has G as a hex
  // digit, and the fourth has a blank address. The last one shows that single-digit groups are
  // accepted and reported as they were written. The loopback address keeps the packets on the test
  // machine.
  const json clients = {{"clients",
                         {{{"ip", "127.0.0.1"}, {"mac", "AA:BB:CC:DD:EE:FF"}},
                          {{"mac", "11:22:33:44:55:66"}},
                          {{"ip", "127.0.0.1"}, {"mac", "00:00:00:00:00:GG"}},
                          {{"ip", ""}, {"mac", "22:22:22:22:22:22"}},
                          {{"ip", "127.0.0.1"}, {"mac", "a:b:c:d:e:f"}}}}};
  // The identical request is refused until the player is set up as a proxy, so the setting is what
  // decides.
  EXPECT_EQ(message(run("clientwake", {{"definition", clients}})), "Player is not configured as WOL Proxy");
  settings::isCommandProxy.set(true);
  EXPECT_EQ(message(run("clientwake", {{"definition", clients}})),
            "Send wake to Players: [\"AA:BB:CC:DD:EE:FF\", \"a:b:c:d:e:f\"]");
  // Nobody to wake is still a success, with an empty list in the message.
  EXPECT_EQ(message(run("clientwake", {{"definition", {{"clients", json::array()}}}})), "Send wake to Players: []");
  settings::isCommandProxy.set(false);
}

// These types are known but end at once with a message, so the server isn't left with an open
// task.
TEST_F(MachineTasks, OtherMachineTasksAreNotAvailableYet) {
  for (const char* type : {"enablevpn", "disablevpn"})
    EXPECT_EQ(message(run(type)), "Task is not available on this player yet") << type;
}

// Sets or clears the kernel's immutable flag of a file or folder; false where the file system or
// the user may not.
bool setImmutable(const std::filesystem::path& path, bool on) {
  // Read access is enough for the flag calls and also works for a folder. O_NONBLOCK keeps the
  // open from hanging on a special file such as a pipe.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    // FS_IOC_SETFLAGS replaces the whole set, so the flags read before are kept and only this one
    // bit changes.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

// The unpacked configuration moved into the VPN folder, one entry after another: an entry the
// kernel will not move (immutable) leaves the configuration it was to replace where it was.
TEST(VpnFolder, AnEntryThatCannotBeMovedInLeavesTheOldOneInPlace) {
  struct Case {
    const char* name;
    bool old;        // the VPN folder holds a configuration of that name
    bool immovable;  // the new one cannot be moved
    std::optional<std::string> refusal;
    std::string afterwards;  // the configuration's text in the VPN folder, "" for none
  };
  // The four rows combine an old configuration, present or not, with a new one that moves or
  // doesn't. Refusals are given up to the colon because the system's own error text follows.
  const std::vector<Case> cases = {
      {"replaced", true, false, std::nullopt, "new"},
      {"added", false, false, std::nullopt, "new"},
      {"not moved, the old one stays", true, true, "could not move SERIAL1 into the VPN folder: ", "old"},
      {"not moved, nothing was there", false, true, "could not move SERIAL1 into the VPN folder: ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const auto vpn = dir / "VPN";
    // The unpacked folder lies inside the VPN folder, so moving an entry up stays within one file
    // system.
    const auto unpacked = vpn / ".incoming-T1";
    std::filesystem::create_directories(unpacked / "SERIAL1");
    std::ofstream(unpacked / "SERIAL1" / "SERIAL1.ovpn") << "new";
    // An entry the new configuration doesn't name; it must survive each of the four cases.
    std::ofstream(vpn / "other.conf") << "stays";
    if (c.old) {
      std::filesystem::create_directories(vpn / "SERIAL1");
      std::ofstream(vpn / "SERIAL1" / "SERIAL1.ovpn") << "old";
    }
    // Set last, since nothing could be created in the folder afterwards. The skip leaves the whole
    // test, but the two movable rows come first and have been checked by then.
    if (c.immovable && !setImmutable(unpacked / "SERIAL1", true)) GTEST_SKIP() << "no immutable flag here";
    const auto refused = moveIntoVpnFolder(unpacked, vpn);
    // Cleared before the checks: a failed ASSERT leaves the test, and the temporary folder
    // couldn't be deleted with an immutable folder inside.
    if (c.immovable) setImmutable(unpacked / "SERIAL1", false);
    if (c.refusal) {
      ASSERT_TRUE(refused);
      // rfind with position 0 only looks at the start, so this is a test for the prefix.
      EXPECT_EQ(refused->rfind(*c.refusal, 0), 0u) << *refused;
    } else {
      EXPECT_EQ(refused, std::nullopt);
    }
    const auto file = vpn / "SERIAL1" / "SERIAL1.ovpn";
    EXPECT_EQ(std::filesystem::exists(file) ? testing::readText(file) : "", c.afterwards);
    // No folder of this name may stay behind, whether the move succeeded or was refused.
    EXPECT_FALSE(std::filesystem::exists(vpn / ".replaced-SERIAL1"));
    EXPECT_EQ(testing::readText(vpn / "other.conf"), "stays");
  }
}

}  // namespace
}  // namespace oblanto
