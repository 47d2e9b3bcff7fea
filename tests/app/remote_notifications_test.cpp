// Remote notifications on a private session bus, sent by dbus-send as another program of the
// user would: the player's push source, the delegate and the heartbeat as the player services
// wire them, against the fake management server.

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/app_delegate.h"
#include "app/player_services.h"
#include "app_fakes.h"
#include "base/settings/settings.h"
#include "heartbeat/fake_server.h"
#include "heartbeat/hb_thread.h"
#include "heartbeat/qt_app.h"
#include "heartbeat/test_keys.h"
#include "manual_timer_source.h"
#include "platform/crash_reporter.h"
#include "platform/push_notifications_dbus.h"
#include "support/log_lines.h"
#include "support/memory_cloud_log_state.h"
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

// Delivers `userInfo` with dbus-send, optionally as another user; serves the call meanwhile.
Sent send(const QString& address, const std::string& userInfo, std::optional<int> asUid = std::nullopt) {
  QStringList arguments = {"--bus=" + address,
                           "--print-reply",
                           "--dest=" + QLatin1String(SessionBusPushNotifications::kServiceName),
                           QLatin1String(SessionBusPushNotifications::kObjectPath),
                           "org.oblanto.RemoteNotifications.Receive",
                           "string:" + QString::fromStdString(userInfo)};
  QString program = "dbus-send";
  if (asUid) {
    const QString id = QString::number(*asUid);
    arguments = QStringList{"--reuid=" + id, "--regid=" + id, "--clear-groups", program} + arguments;
    program = "setpriv";
  }
  QProcess sender;
  sender.start(program, arguments);
  Sent sent;
  if (!eventually([&] { return sender.state() == QProcess::NotRunning; })) return sent;
  sent.exitCode = sender.exitStatus() == QProcess::NormalExit ? sender.exitCode() : -1;
  sent.error = sender.readAllStandardError().toStdString();
  return sent;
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
    connection = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus.address(), "player"));
    push = std::make_unique<SessionBusPushNotifications>(*connection);
  }
  ~RemoteNotifications() override {
    services.stop();
    push.reset();
    connection.reset();
    QDBusConnection::disconnectFromBus("player");
  }

  // Until the first answer is handled to its end (its last step, the clean-up, finds no content
  // groups in it): no heartbeat is under way then.
  void startHeartbeat() {
    LogLines log;
    services.startHeartbeat(nullptr);
    ASSERT_TRUE(eventually([&] { return log.count("Could not read a contentgroups array from the cloud.") == 1; }))
        << log.text();
  }

  TempDir home;
  ScopedEnv homeEnv{"OBLANTO_HOME", home.path().string()};
  ScopedEnv managed{"OBLANTO_MANAGED_CONFIG", (home / "managed.json").string()};
  FakeServer server{home / "server"};
  OpenSessionBus bus;
  std::unique_ptr<QDBusConnection> connection;
  std::unique_ptr<SessionBusPushNotifications> push;
  PlayerServices services;
  // The rest of the delegate's world, unused here.
  Journal journal;
  ManualTimerSource timers;
  NullCrashReporter crashReporter;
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
  ASSERT_TRUE(connection->interface()->isServiceRegistered(SessionBusPushNotifications::kServiceName).value());

  // Before the heartbeat runs, a notification's tasks are dropped.
  ASSERT_EQ(send(bus.address(), reconfiguration("early")).exitCode, 0);
  EXPECT_EQ(log.count("its 1 tasks are dropped"), 1) << log.text();
  startHeartbeat();

  const Sent sent = send(bus.address(), reconfiguration("pushed"));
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
  startHeartbeat();
  const std::size_t beatsBefore = heartbeats(server).size();
  LogLines log;

  if (::geteuid() == 0) {
    // nobody's program: the bus lets it in, the player does not.
    const Sent stranger = send(bus.address(), reconfiguration("stranger"), 65534);
    EXPECT_NE(stranger.exitCode, 0);
    EXPECT_NE(stranger.error.find("org.freedesktop.DBus.Error.AccessDenied"), std::string::npos) << stranger.error;
    EXPECT_EQ(log.count("refused a notification from"), 1) << log.text();
    EXPECT_EQ(log.count("Received a remote notification"), 0) << log.text();
  }
  const Sent malformed = send(bus.address(), reconfiguration("malformed").substr(1));
  EXPECT_EQ(malformed.exitCode, 0) << malformed.error;
  EXPECT_EQ(log.count("error failed to recode userInfo: payload: not valid JSON"), 1) << log.text();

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
  LogLines log;
  QDBusConnection other = QDBusConnection::connectToBus(bus.address(), "second");
  {
    SessionBusPushNotifications second(other);
    second.registerForRemoteNotifications(delegate);
  }
  EXPECT_EQ(log.count("error Failed to register: the session bus name org.oblanto.Player is taken"), 1) << log.text();
  QDBusConnection::disconnectFromBus("second");

  QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("disabled:"), "none");
  {
    SessionBusPushNotifications without(none);
    without.registerForRemoteNotifications(delegate);
  }
  QDBusConnection::disconnectFromBus("none");
  EXPECT_EQ(log.count("remote notifications: no session bus, not registered"), 1) << log.text();
  EXPECT_EQ(log.count("error "), 1) << log.text();
  // The first source still receives.
  EXPECT_EQ(send(bus.address(), R"({"tasks":[]})").exitCode, 0);
  EXPECT_EQ(log.count("Received a remote notification. userinfo: {tasks: []}"), 1) << log.text();
}

}  // namespace
}  // namespace oblanto::testing
