// Remote notifications on a private session bus with the limits of Debian's session bus, sent by
// python-dbus as another program of the user would: the player's push source, the delegate and
// the heartbeat as the player services wire them, against the fake management server.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "app/app_delegate.h"
#include "app/player_services.h"
#include "app_fakes.h"
#include "base/settings/settings.h"
#include "heartbeat/fake_server.h"
#include "heartbeat/hb_thread.h"
#include "heartbeat/qt_app.h"
#include "heartbeat/test_keys.h"
#include "manual_timer_source.h"
#include "platform/push_notifications_dbus.h"
#include "support/log_lines.h"
#include "support/memory_cloud_log_state.h"
#include "support/polling_wait.h"
#include "support/temp_dir.h"

namespace oblanto::testing {
namespace {

using namespace std::chrono_literals;

// Runs the event loop (the bus's calls are served on this thread) until the condition holds.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 30s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(5ms);
  }
  return condition();
}

// A session bus of its own whose policy lets every user connect, so that the player's own check
// of the sender is what refuses a stranger.
class OpenSessionBus {
 public:
  OpenSessionBus() {
    std::filesystem::permissions(folder_.path(), std::filesystem::perms::all & ~std::filesystem::perms::group_write &
                                                     ~std::filesystem::perms::others_write);
    socket_ = (folder_ / "bus").string();
    std::ofstream(folder_ / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:path="
        << socket_
        << "</listen><auth>EXTERNAL</auth>"
           // The limits of Debian's session bus: a message of hundreds of megabytes gets through.
           "<limit name=\"max_incoming_bytes\">1000000000</limit>"
           "<limit name=\"max_outgoing_bytes\">1000000000</limit>"
           "<limit name=\"max_message_size\">1000000000</limit>"
           "<policy context=\"default\"><allow user=\"*\"/></policy>"
           "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    daemon_.start("dbus-daemon", {"--nofork", "--print-address=1",
                                  "--config-file=" + QString::fromStdString((folder_ / "bus.conf").string())});
    if (!daemon_.waitForReadyRead(20000)) return;
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    // Connecting needs write permission on the socket, for the other user too.
    ::chmod(socket_.c_str(), 0777);
  }
  ~OpenSessionBus() {
    daemon_.terminate();
    if (!daemon_.waitForFinished(5000)) daemon_.kill();
    daemon_.waitForFinished(5000);
  }
  const QString& address() const { return address_; }
  qint64 pid() const { return daemon_.processId(); }

 private:
  TempDir folder_;
  std::string socket_;
  QProcess daemon_;
  QString address_;
};

struct Sent {
  int exitCode = -1;
  std::string error;
};

// A program of the user: python-dbus calls Receive with the text of `file` and waits for the
// answer; it fails with the error's name on standard error.
constexpr const char* kSender = R"(
import sys, dbus
bus = dbus.bus.BusConnection(sys.argv[1])
with open(sys.argv[2], encoding="utf-8") as f:
    text = f.read()
try:
    bus.call_blocking("org.oblanto.Player", "/org/oblanto/RemoteNotifications",
                      "org.oblanto.RemoteNotifications", "Receive", "s", (text,), timeout=120)
except dbus.exceptions.DBusException as e:
    sys.exit(e.get_dbus_name() + ": " + str(e)[:200])
)";

// Starts the sender of `userInfo`, optionally as another user. `sender` outlives the call.
void startSending(QProcess& sender, const TempDir& folder, const QString& address, const std::string& userInfo,
                  std::optional<int> asUid = std::nullopt) {
  static int count = 0;
  const std::filesystem::path file = folder / ("notification-" + std::to_string(++count) + ".json");
  std::ofstream(file, std::ios::binary) << userInfo;
  std::filesystem::permissions(file, std::filesystem::perms::all);
  std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
  QStringList arguments = {"-c", kSender, address, QString::fromStdString(file.string())};
  QString program = "/usr/bin/python3";
  if (asUid) {
    const QString id = QString::number(*asUid);
    arguments = QStringList{"--reuid=" + id, "--regid=" + id, "--clear-groups", program} + arguments;
    program = "setpriv";
  }
  sender.start(program, arguments);
}

Sent finished(QProcess& sender) {
  Sent sent;
  if (!eventually([&] { return sender.state() == QProcess::NotRunning; }, 150s)) return sent;
  sent.exitCode = sender.exitStatus() == QProcess::NormalExit ? sender.exitCode() : -1;
  sent.error = sender.readAllStandardError().toStdString();
  return sent;
}

// Delivers `userInfo` and waits for the answer, serving the events meanwhile.
Sent send(const TempDir& folder, const QString& address, const std::string& userInfo,
          std::optional<int> asUid = std::nullopt) {
  QProcess sender;
  startSending(sender, folder, address, userInfo, asUid);
  return finished(sender);
}

std::vector<nlohmann::json> heartbeats(const FakeServer& server) {
  std::vector<nlohmann::json> out;
  for (auto& r : server.requests())
    if (r["path"] == "/1.0/heartbeat") out.push_back(r);
  return out;
}

// The task's state as the last heartbeat that carried it reported it; empty when none did.
nlohmann::json reported(const FakeServer& server, const std::string& uuid) {
  nlohmann::json last = nlohmann::json::object();
  for (const auto& beat : heartbeats(server)) {
    const nlohmann::json& tasks = beat["heartbeat"]["tasks"];
    if (tasks.is_object() && tasks.contains(uuid)) last = tasks[uuid];
  }
  return last;
}

// Another program on the bus (python-dbus on a GLib loop). With "queue" it first queues for the
// player's name, where it answers Receive with "ok" and says "received", and looks whether it holds
// the name every 20 ms. It says "ready"; on
// "send" it sends `count` notifications of the text of `file` at once and says "sent"; on "end"
// it waits for their answers, says whether it ever held the name ("held" or "never held") and
// lists each answer ("ok" or the error's name).
constexpr const char* kOtherProgram = R"(
import os, sys, dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(sys.argv[1])
name, path, interface = "org.oblanto.Player", "/org/oblanto/RemoteNotifications", "org.oblanto.RemoteNotifications"
with open(sys.argv[2], encoding="utf-8") as f:
    text = f.read()
count = int(sys.argv[3])
class Catcher(dbus.service.Object):
    @dbus.service.method(interface, in_signature="s", out_signature="s")
    def Receive(self, userInfo):
        print("received", flush=True)
        return "ok"
if sys.argv[4] == "queue":
    catcher = Catcher(bus, path)
    print("queued" if bus.request_name(name, 0) == dbus.bus.REQUEST_NAME_REPLY_IN_QUEUE else "not queued", flush=True)
loop = GLib.MainLoop()
answers, sent, held, ending, pending = [], [0], [], [False], [b""]
def finish():
    if ending[0] and len(answers) == sent[0]:
        loop.quit()
def answered(what):
    answers.append(what)
    finish()
def watch():
    if bus.get_name_owner(name) == bus.get_unique_name():
        held.append(True)
    return True
def command(fd, condition):
    data = os.read(fd, 4096)
    pending[0] += data
    while b"\n" in pending[0]:
        line, pending[0] = pending[0].split(b"\n", 1)
        if line == b"send":
            for i in range(count):
                bus.call_async(name, path, interface, "Receive", "s", (text,), reply_handler=lambda *a: answered("ok"),
                               error_handler=lambda e: answered(e.get_dbus_name()), timeout=120)
            sent[0] += count
            bus.flush()
            print("sent", flush=True)
        elif line == b"end":
            ending[0] = True
            finish()
    if not data:
        ending[0] = True
        finish()
        return False
    return True
if sys.argv[4] == "queue":
    GLib.timeout_add(20, watch)
GLib.io_add_watch(0, GLib.IO_IN | GLib.IO_HUP, command)
GLib.timeout_add_seconds(150, loop.quit)
print("ready", flush=True)
loop.run()
print("held" if held else "never held", flush=True)
print(" ".join(answers), flush=True)
)";

// The other program, run as `uid` with the text `userInfo`; it has said "ready".
class OtherProgram {
 public:
  OtherProgram(const TempDir& folder, const QString& address, const std::string& userInfo, int count, const char* mode,
               std::optional<int> uid) {
    static int made = 0;
    const std::filesystem::path file = folder / ("other-" + std::to_string(++made) + ".json");
    std::ofstream(file, std::ios::binary) << userInfo;
    std::filesystem::permissions(file, std::filesystem::perms::all);
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    QStringList arguments = {
        "-c", kOtherProgram, address, QString::fromStdString(file.string()), QString::number(count), mode};
    QString program = "/usr/bin/python3";
    if (uid) {
      const QString id = QString::number(*uid);
      arguments = QStringList{"--reuid=" + id, "--regid=" + id, "--clear-groups", program} + arguments;
      program = "setpriv";
    }
    process_.start(program, arguments);
    ready_ = said("ready");
  }
  ~OtherProgram() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(5000);
  }
  bool ready() const { return ready_; }

  // Whether it said `line`, within the wait.
  bool said(const std::string& line) {
    return eventually(
               [&] {
                 output_ += process_.readAllStandardOutput().toStdString();
                 return output_.find(line + "\n") != std::string::npos || process_.state() == QProcess::NotRunning;
               },
               60s) &&
           output_.find(line + "\n") != std::string::npos;
  }
  bool send() {
    process_.write("send\n");
    return said("sent");
  }
  // Everything it said, once it has ended.
  std::string end() {
    process_.write("end\n");
    process_.closeWriteChannel();
    eventually([&] { return process_.state() == QProcess::NotRunning; }, 150s);
    output_ += process_.readAllStandardOutput().toStdString();
    return output_ + process_.readAllStandardError().toStdString();
  }

 private:
  QProcess process_;
  std::string output_;
  bool ready_ = false;
};

// The last line of the program's output: its answers.
std::vector<std::string> answers(const std::string& output) {
  std::string text = output.substr(0, output.find_last_not_of('\n') + 1);
  text = text.substr(text.find_last_of('\n') + 1);
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// The player services with their heartbeat, the delegate and its push source on the bus.
class RemoteNotifications : public ::testing::Test {
 protected:
  RemoteNotifications() {
    qtApp();
    std::ofstream(home / "managed.json") << R"({"MDMSerial":"PUSH-SERIAL"})";
    std::filesystem::permissions(home / "managed.json",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The server lists no task and asks for no early heartbeat: a task reaches the server only
    // by the notification.
    server.setAnswers(nlohmann::json::array(
        {{{"payload",
           {{"registration_status", 1}, {"heartbeat_frequency", 3600}, {"tasks", nlohmann::json::array()}}}}}));
    settings::serverHost.set(server.baseUrl());
    preparedKeyFolder(home / "config" / "keys");
    observer = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus.address(), "observer"));
    push = std::make_unique<SessionBusPushNotifications>(bus.address());
  }
  ~RemoteNotifications() override {
    services.stop();
    push.reset();
    observer.reset();
    QDBusConnection::disconnectFromBus("observer");
  }

  // Whether the holder of the player's name has the source's second connection queued behind it
  // and so reads no message much larger than a notification, within the wait.
  bool covered() {
    return eventually([&] { return startLog.count("reads no message larger than") >= 1; });
  }

  // The connections queued for the player's name, its holder first.
  QStringList queued() {
    QDBusMessage list = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                       "org.freedesktop.DBus", "ListQueuedOwners");
    list << QString(SessionBusPushNotifications::kServiceName);
    const QDBusMessage reply = observer->call(list);
    return reply.arguments().isEmpty() ? QStringList() : reply.arguments().front().toStringList();
  }

  // Whether the player's name is on the bus, within the wait.
  bool registered() {
    return eventually(
        [&] { return observer->interface()->isServiceRegistered(SessionBusPushNotifications::kServiceName).value(); });
  }

  // Until the first answer is handled to its end (its last step, the clean-up, finds no content
  // groups in it): no heartbeat is under way then.
  void startHeartbeat() {
    LogLines log;
    services.startHeartbeat(nullptr);
    ASSERT_TRUE(eventually([&] { return log.count("Could not read a contentgroups array from the cloud.") == 1; }))
        << log.text();
  }

  LogLines startLog;
  TempDir home;
  ScopedEnv homeEnv{"OBLANTO_HOME", home.path().string()};
  ScopedEnv managed{"OBLANTO_MANAGED_CONFIG", (home / "managed.json").string()};
  FakeServer server{home / "server"};
  OpenSessionBus bus;
  std::unique_ptr<QDBusConnection> observer;  // the test's own look at the bus
  std::unique_ptr<SessionBusPushNotifications> push;
  PlayerServices services;
  // The rest of the delegate's world, unused here.
  Journal journal;
  ManualTimerSource timers;
  RecordingCrashReporter crashReporter;
  CountingPush unusedPush;
  FakeLoginItem loginItem;
  FakeSleepWake sleepWake;
  FakeNetwork network;
  FakeDisplays displays;
  FakeWindowList windowList;
  FakeScreenSaver screenSaver;
  MemoryCloudLogState cloudLog{timers.clock()};
  AppDelegate delegate{AppDelegateEnvironment{
      .timers = timers,
      .crashReporter = crashReporter,
      .push = unusedPush,
      .loginItem = loginItem,
      .sleepWake = sleepWake,
      .network = network,
      .displays = displays,
      .windowList = windowList,
      .screenSaver = screenSaver,
      .cloudLog = cloudLog,
      .services = services,
      .serialNumber = [] { return std::string("PUSH-SERIAL"); },
      .configureLogging = {},
      .makeControl = [this] { return std::make_unique<RecordingControl>(journal); },
      .playerView = {},
      .firstFrameShown = {},
  }};
};

std::string reconfiguration(const std::string& uuid) {
  return nlohmann::json{{"tasks",
                         {{{"uuid", uuid},
                           {"tasktype", "playerreconfiguration"},
                           {"taskdone", 0},
                           {"date", 1.0},
                           {"definition", {{"airserverEnabled", true}}}}}}}
      .dump();
}

TEST_F(RemoteNotifications, ATaskSentOnTheSessionBusRunsAndItsStateReachesTheServer) {
  ASSERT_FALSE(bus.address().isEmpty());
  LogLines log;
  push->registerForRemoteNotifications(delegate);
  ASSERT_TRUE(registered());

  // Before the heartbeat runs, a notification's tasks are dropped.
  ASSERT_EQ(send(home, bus.address(), reconfiguration("early")).exitCode, 0);
  EXPECT_TRUE(eventually([&] { return log.count("its 1 tasks are dropped") == 1; })) << log.text();
  startHeartbeat();

  const Sent sent = send(home, bus.address(), reconfiguration("pushed"));
  ASSERT_EQ(sent.exitCode, 0) << sent.error;
  EXPECT_TRUE(eventually([&] { return settings::airserver.get(); }));
  // The task asked for a heartbeat at once, which reported it done.
  ASSERT_TRUE(eventually([&] { return reported(server, "pushed").value("taskdone", -1) == 1; }))
      << heartbeats(server).size() << " beats, the last " << heartbeats(server).back().dump();
  EXPECT_EQ(heartbeats(server).size(), 2u);
  EXPECT_TRUE(reported(server, "early").empty());
  EXPECT_EQ(log.count("Received a remote notification. userinfo: {tasks: [playerreconfiguration pushed]}"), 1)
      << log.text();
  EXPECT_EQ(log.count("error failed to recode userInfo"), 0) << log.text();
}

TEST_F(RemoteNotifications, AnotherUserIsRefusedAndAPayloadThatIsNoneDoesNothing) {
  ASSERT_FALSE(bus.address().isEmpty());
  push->registerForRemoteNotifications(delegate);
  ASSERT_TRUE(registered());
  startHeartbeat();
  const std::size_t beatsBefore = heartbeats(server).size();
  LogLines log;

  if (::geteuid() == 0) {
    // nobody's program: the bus lets it in, the player does not.
    const Sent stranger = send(home, bus.address(), reconfiguration("stranger"), 65534);
    EXPECT_NE(stranger.exitCode, 0);
    EXPECT_NE(stranger.error.find("org.freedesktop.DBus.Error.AccessDenied"), std::string::npos) << stranger.error;
    EXPECT_EQ(log.count("refused a notification from"), 1) << log.text();
    EXPECT_EQ(log.count("Received a remote notification"), 0) << log.text();
  }
  const Sent malformed = send(home, bus.address(), reconfiguration("malformed").substr(1));
  EXPECT_EQ(malformed.exitCode, 0) << malformed.error;
  EXPECT_TRUE(eventually([&] { return log.count("error failed to recode userInfo: payload: not valid JSON") == 1; }))
      << log.text();

  // Neither ran, and no heartbeat was asked for.
  std::this_thread::sleep_for(1s);
  QCoreApplication::processEvents();
  EXPECT_FALSE(settings::airserver.get());
  EXPECT_EQ(heartbeats(server).size(), beatsBefore);
}

// The name is the one player's: a second source on the same bus fails its registration, and a
// source without a bus registers nothing.
TEST_F(RemoteNotifications, ASecondSourceOnTheBusFailsAndOneWithoutABusStaysSilent) {
  ASSERT_FALSE(bus.address().isEmpty());
  push->registerForRemoteNotifications(delegate);
  ASSERT_TRUE(registered());
  LogLines log;
  {
    SessionBusPushNotifications second(bus.address());
    second.registerForRemoteNotifications(delegate);
    EXPECT_TRUE(eventually([&] {
      return log.count("error Failed to register: the session bus name org.oblanto.Player is taken") == 1;
    })) << log.text();
  }
  {
    SessionBusPushNotifications without(QStringLiteral("disabled:"));
    without.registerForRemoteNotifications(delegate);
    EXPECT_TRUE(eventually([&] { return log.count("remote notifications: no session bus, not registered") == 1; }))
        << log.text();
  }
  EXPECT_EQ(log.count("error "), 1) << log.text();
  // The first source still receives.
  EXPECT_EQ(send(home, bus.address(), R"({"tasks":[]})").exitCode, 0);
  EXPECT_TRUE(eventually([&] { return log.count("Received a remote notification. userinfo: {tasks: []}") == 1; }))
      << log.text();
}

// A text of `bytes` bytes: a payload with one long string.
std::string payloadOfSize(std::size_t bytes) {
  const std::string head = R"({"tasks":[],"x":")";
  return head + std::string(bytes - head.size() - 2, 'a') + "\"}";
}

// A payload nested `levels` deep.
std::string payloadNested(std::size_t levels) {
  return R"({"tasks":[],"x":)" + std::string(levels, '[') + std::string(levels, ']') + "}";
}

// A payload of `count` tasks, each of five values.
std::string payloadOfTasks(std::size_t count) {
  std::string text = R"({"tasks":[)";
  for (std::size_t i = 0; i < count; ++i) text += (i ? "," : "") + fmt::format(R"({{"uuid":"u{}","tasktype":"t"}})", i);
  return text + "]}";
}

struct Refusal {
  const char* name;
  std::function<std::string()> userInfo;
  bool answered;        // the sender gets a good answer (the text is refused as it is read)
  const char* logLine;  // the refusal's line
  friend void PrintTo(const Refusal& r, std::ostream* out) { *out << r.name; }
};

class RefusedNotifications : public RemoteNotifications, public ::testing::WithParamInterface<Refusal> {};

// A notification beyond the bounds is refused with a line, and the next one is received as ever:
// the source is registered again after a message that closed its connection.
TEST_P(RefusedNotifications, AreLoggedAndTheNextIsReceived) {
  const Refusal& r = GetParam();
  ASSERT_FALSE(bus.address().isEmpty());
  push->registerForRemoteNotifications(delegate);
  ASSERT_TRUE(registered());
  ASSERT_TRUE(covered()) << startLog.text();
  LogLines log;
  const Sent refused = send(home, bus.address(), r.userInfo());
  EXPECT_EQ(refused.exitCode == 0, r.answered) << refused.error;
  EXPECT_TRUE(eventually([&] { return log.count(r.logLine) == 1; })) << log.text();
  EXPECT_EQ(log.count("tasks are dropped"), 0) << log.text();

  ASSERT_TRUE(registered()) << log.text();
  const Sent next = send(home, bus.address(), reconfiguration("next"));
  EXPECT_EQ(next.exitCode, 0) << next.error;
  // The heartbeat is not running: the task reaches the delegate and is dropped there.
  EXPECT_TRUE(eventually([&] { return log.count("its 1 tasks are dropped") == 1; })) << log.text();
  EXPECT_EQ(log.count("userinfo: {tasks: [playerreconfiguration next]}"), 1) << log.text();
  // No line of the player holds the text.
  EXPECT_EQ(log.text().find("aaaaaaaaaaaaaaaa"), std::string::npos);
  EXPECT_LT(log.text().size(), 4000u) << log.text().substr(0, 4000);
}

INSTANTIATE_TEST_SUITE_P(Payloads, RefusedNotifications,
                         ::testing::Values(
                             // The bus connection reads no message this large: it closes and is made again.
                             Refusal{
                                 "TooLarge", [] { return payloadOfSize(17u * 1024 * 1024); }, false,
                                 "the session bus connection closed (a message of more than 16781312 bytes closes it)"},
                             // Within the room for the message's header: refused as it is taken.
                             Refusal{"JustTooLarge", [] { return payloadOfSize(16u * 1024 * 1024 + 1); }, false,
                                     "refused a notification of 16777217 bytes from"},
                             Refusal{"TooDeep", [] { return payloadNested(65); }, true,
                                     "error failed to recode userInfo: payload: more than 200000 values or 64 levels"},
                             Refusal{"TooManyValues", [] { return payloadOfTasks(40'001); }, true,
                                     "error failed to recode userInfo: payload: more than 200000 values or 64 levels"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A program of another user queued for the player's name never gets it: a message too large for
// the connection that holds it closes that one, and the bus hands the name to the source's second,
// queued right behind it. The player's own user's next notification reaches the player.
TEST_F(RemoteNotifications, AnotherUserQueuedForTheNameNeverGetsIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "runs a program as another user, which takes root";
  ASSERT_FALSE(bus.address().isEmpty());
  push->registerForRemoteNotifications(delegate);
  ASSERT_TRUE(registered());
  ASSERT_TRUE(covered()) << startLog.text();
  ASSERT_TRUE(eventually([&] { return queued().size() == 2; })) << queued().join(' ').toStdString();
  LogLines log;
  OtherProgram stranger(home, bus.address(), payloadOfSize(17u * 1024 * 1024), 1, "queue", 65534);
  ASSERT_TRUE(stranger.ready()) << stranger.end();
  ASSERT_EQ(queued().size(), 3) << stranger.end();
  ASSERT_TRUE(stranger.send()) << stranger.end();
  ASSERT_TRUE(eventually([&] { return log.count("the session bus connection closed (a message of more than") == 1; }))
      << log.text();

  const Sent own = send(home, bus.address(), reconfiguration("own"));
  EXPECT_EQ(own.exitCode, 0) << own.error;
  EXPECT_TRUE(eventually([&] { return log.count("userinfo: {tasks: [playerreconfiguration own]}") == 1; }))
      << log.text();
  // The source queues a connection again, behind the stranger now: the holder reads every message.
  EXPECT_TRUE(eventually([&] { return log.count("another program waits for org.oblanto.Player") == 1; })) << log.text();
  // Too large to be read while the stranger waits: refused as it is taken, and the holder stays.
  const Sent large = send(home, bus.address(), payloadOfSize(17u * 1024 * 1024));
  EXPECT_NE(large.error.find("LimitsExceeded"), std::string::npos) << large.error;
  EXPECT_EQ(log.count("refused a notification of 17825792 bytes from"), 1) << log.text();
  EXPECT_EQ(log.count("connection closed"), 1) << log.text();
  const std::string said = stranger.end();
  EXPECT_NE(said.find("never held"), std::string::npos) << said;
  EXPECT_EQ(said.find("received"), std::string::npos) << said;
}

// While notifications of another user wait for the bus to say whose they are, one of the player's
// own user is taken: those count against their sender alone, not against the four of the player's
// user that may wait to be read. The bus is held while both send, so that all arrive before the
// bus's first answer.
TEST_F(RemoteNotifications, AnotherUsersNotificationsLeaveTheOwnUsersBound) {
  if (::geteuid() != 0) GTEST_SKIP() << "runs a program as another user, which takes root";
  ASSERT_FALSE(bus.address().isEmpty());
  push->registerForRemoteNotifications(delegate);
  ASSERT_TRUE(registered());
  LogLines log;
  OtherProgram stranger(home, bus.address(), reconfiguration("stranger"), 8, "plain", 65534);
  OtherProgram own(home, bus.address(), reconfiguration("own"), 1, "plain", std::nullopt);
  ASSERT_TRUE(stranger.ready()) << stranger.end();
  ASSERT_TRUE(own.ready()) << own.end();
  ASSERT_EQ(::kill(static_cast<pid_t>(bus.pid()), SIGSTOP), 0);
  const bool sent = stranger.send() && own.send();
  ::kill(static_cast<pid_t>(bus.pid()), SIGCONT);
  ASSERT_TRUE(sent);

  const std::string ownSaid = own.end();
  EXPECT_EQ(answers(ownSaid), std::vector<std::string>{"ok"}) << ownSaid << log.text();
  EXPECT_TRUE(eventually([&] { return log.count("userinfo: {tasks: [playerreconfiguration own]}") == 1; }))
      << log.text();
  const std::string strangerSaid = stranger.end();
  const std::vector<std::string> refusals = answers(strangerSaid);
  EXPECT_EQ(refusals.size(), 8u) << strangerSaid;
  const auto denied = std::count(refusals.begin(), refusals.end(), "org.freedesktop.DBus.Error.AccessDenied");
  const auto bounded = std::count(refusals.begin(), refusals.end(), "org.freedesktop.DBus.Error.LimitsExceeded");
  // At most four of the sender's wait for its user; the rest are refused at once.
  EXPECT_GE(denied, 4) << strangerSaid;
  EXPECT_EQ(denied + bounded, 8) << strangerSaid;
  EXPECT_EQ(log.count("stranger"), 0) << log.text();
}

// The main thread runs no events while a notification of megabytes is sent, checked and read:
// nothing of it waits for the main thread, which goes on drawing the screen meanwhile.
TEST_F(RemoteNotifications, ANotificationIsReadWhileTheMainThreadIsBusy) {
  ASSERT_FALSE(bus.address().isEmpty());
  push->registerForRemoteNotifications(delegate);
  ASSERT_TRUE(registered());
  LogLines log;
  std::string userInfo = payloadOfTasks(30'000);
  userInfo.insert(userInfo.size() - 1, R"(,"x":")" + std::string(8u * 1024 * 1024, 'a') + "\"");
  QProcess sender;
  startSending(sender, home, bus.address(), userInfo);
  const bool read = sleepUntil([&] { return log.count("its 30000 tasks are dropped") == 1; }, 120s);
  const Sent sent = finished(sender);
  ASSERT_TRUE(read) << log.text().substr(0, 4000);
  EXPECT_EQ(sent.exitCode, 0) << sent.error;
  // The line names the first tasks and counts the rest.
  EXPECT_EQ(log.count("userinfo: {tasks: [t u0, t u1, "), 1) << log.text().substr(0, 4000);
  EXPECT_EQ(log.count("t u19, 29980 more], x}"), 1) << log.text().substr(0, 4000);
}

}  // namespace
}  // namespace oblanto::testing
