// The Linux layers against real peers: an X client window of the receiver application
// (xmessage) on a private Xvfb server, and logind played by python-dbusmock on a private bus.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QProcess>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/always_key_window.h"
#include "app/app_delegate.h"
#include "app/cloud_log_state.h"
#include "app_fakes.h"
#include "base/settings/settings.h"
#include "manual_timer_source.h"
#include "platform/sleep_wake_monitor_logind.h"
#include "platform/window_list_x11.h"
#include "support/event_loop_wait.h"
#include "support/memory_cloud_log_state.h"
#include "support/temp_dir.h"

namespace oblanto::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// The delegate over fakes, with the given real layers in place of their fakes.
class Player {
 public:
  // A null pointer selects the fake member of that kind, so a test swaps in just the layer it is
  // about. A real layer passed in is used by reference and has to outlive the Player.
  Player(DisplayServices* realDisplays, WindowList* realWindows, SleepWakeMonitor* realSleep)
      : cloudLog(timers.clock()),
        delegate(AppDelegateEnvironment{timers,
                                        crashReporter,
                                        push,
                                        loginItem,
                                        realSleep ? *realSleep : static_cast<SleepWakeMonitor&>(sleepWake),
                                        network,
                                        realDisplays ? *realDisplays : static_cast<DisplayServices&>(displays),
                                        realWindows ? *realWindows : static_cast<WindowList&>(windowList),
                                        screenSaver,
                                        cloudLog,
                                        services,
                                        [] { return std::string(); },
                                        nullptr,
                                        [this] { return std::make_unique<RecordingControl>(journal); },
                                        {},
                                        {}}) {}

  TempDir home;  // the settings store
  // Declared right after home, whose path it reads, so the variable is in place before the members
  // below it are built.
  ScopedEnv homeEnv{"OBLANTO_HOME", home.path().string()};
  Journal journal;
  ManualTimerSource timers;
  RecordingCrashReporter crashReporter;
  CountingPush push;
  FakeLoginItem loginItem;
  FakeSleepWake sleepWake;
  FakeNetwork network;
  FakeDisplays displays;
  FakeWindowList windowList;
  FakeScreenSaver screenSaver;
  MemoryCloudLogState cloudLog;
  RecordingServices services{journal};
  // Declared last: the members its environment refers to are built before it and destroyed after
  // it.
  AppDelegate delegate;
};

std::size_t count(const Journal& journal, const std::string& entry) {
  return std::count(journal.begin(), journal.end(), entry);
}

class ReceiverWindow {
 public:
  ReceiverWindow() {
    // The -name option sets the instance part of the window's WM_CLASS, which is what listed()
    // compares; the title plays no part. start() returns before the window is on the screen, so
    // the tests poll for it.
    process_.start("xmessage", {"-name", AppDelegate::kAirServerName, "-title", "receiver", "receiving"});
  }
  ~ReceiverWindow() { close(); }
  void close() {
    // A test may have closed the window already; the destructor's second call then ends here.
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    // Waits for the process to end, so that the QProcess member is not destroyed while its program
    // still runs.
    process_.waitForFinished(5000);
  }

 private:
  QProcess process_;
};

bool listed(X11WindowList& list) {
  const auto windows = list.onScreenWindows();
  // A list that could not be read counts as not holding the window.
  if (!windows) return false;
  for (const auto& w : *windows) {
    if (w.instanceName == AppDelegate::kAirServerName) return true;
  }
  return false;
}

TEST(WindowList, SeesTheReceiverWindowWhileItIsOnScreen) {
  X11WindowList list;
  // Asserted first because listed() also answers false for an unreadable list; the check below
  // then starts from a working connection to the X server.
  ASSERT_TRUE(list.onScreenWindows().has_value());
  EXPECT_FALSE(listed(list));
  ReceiverWindow receiver;
  ASSERT_TRUE(spinUntil([&] { return listed(list); }, 30000));
  receiver.close();
  EXPECT_TRUE(spinUntil([&] { return !listed(list); }, 30000));
}

TEST(WindowList, ThePlayerHidesWithinTwoSecondsOfTheReceiverWindowAndComesBack) {
  X11WindowList list;
  Player player(nullptr, &list, nullptr);
  // Set once the Player exists, because its homeEnv is what points the settings at the temporary
  // folder.
  settings::airserver.set(true);
  ASSERT_TRUE(player.delegate.applicationDidFinishLaunching());
  AlwaysKeyWindow* window = player.delegate.window();
  // Waits for the window to be really shown, so that the later check for not exposed proves a
  // change and not a slow start.
  ASSERT_TRUE(spinUntil([&] { return window->isExposed(); }, 30000));

  auto receiver = std::make_unique<ReceiverWindow>();
  // A second list of the test's own: it tells when the X server reports the receiver window, so
  // the clock is moved only once the delegate's list can find it too.
  X11WindowList probe;
  ASSERT_TRUE(spinUntil([&] { return listed(probe); }, 30000));
  // The delegate's timers run on this manual clock, so two seconds pass without waiting. hidden()
  // is read straight afterwards, while the exposure still needs events from the X server and is
  // polled for.
  player.timers.advance(2s);
  EXPECT_TRUE(player.delegate.hidden());
  EXPECT_FALSE(player.delegate.foregroundTaskRunning());
  EXPECT_TRUE(spinUntil([&] { return !window->isExposed(); }, 30000));

  receiver.reset();
  // The window has to be gone from the server before the clock moves, or the delegate's next look
  // would still find it and stay hidden.
  ASSERT_TRUE(spinUntil([&] { return !listed(probe); }, 30000));
  player.timers.advance(2s);
  EXPECT_FALSE(player.delegate.hidden());
  EXPECT_TRUE(player.delegate.foregroundTaskRunning());
  EXPECT_TRUE(spinUntil([&] { return window->isExposed(); }, 30000));
}

// A private bus with logind played by python-dbusmock.
class MockLogind {
 public:
  MockLogind() {
    bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    // If the daemon prints no address in ten seconds, connection_ stays null and ready() returns
    // false, which ends the test at its assertion.
    if (!bus_.waitForReadyRead(10000)) return;
    address_ = QString::fromUtf8(bus_.readLine()).trimmed();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both variables name the private bus, so the mock cannot end up on a bus of the machine,
    // whichever of the two it opens.
    env.insert("DBUS_SESSION_BUS_ADDRESS", address_);
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", address_);
    mock_.setProcessEnvironment(env);
    // Debian's interpreter: it sees Debian's python modules.
    mock_.start("/usr/bin/python3", {"-m", "dbusmock", "--session", "--template", "logind"});
    connection_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, "mock-logind"));
  }
  ~MockLogind() {
    // Qt keeps a named connection open while a handle to it exists, so the handle goes before the
    // name is disconnected.
    connection_.reset();
    QDBusConnection::disconnectFromBus("mock-logind");
    // The mock is a client of the bus, so it is stopped first. Each process gets five seconds to
    // end by itself before it is killed; the second wait returns at once if it has already ended.
    for (QProcess* p : {&mock_, &bus_}) {
      p->terminate();
      if (!p->waitForFinished(5000)) p->kill();
      p->waitForFinished(5000);
    }
  }
  // The mock needs time to start and claim logind's name, so a connected bus is not enough: the
  // name is polled for up to 30 seconds.
  bool ready() {
    return connection_ && connection_->isConnected() &&
           spinUntil([this] { return connection_->interface()->isServiceRegistered("org.freedesktop.login1").value(); },
                     30000);
  }
  QDBusConnection& bus() { return *connection_; }
  void prepareForSleep(bool sleeping) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                                       "org.freedesktop.DBus.Mock", "EmitSignal");
    // EmitSignal takes the interface, the signal's name, its signature and an array of variants.
    // The boolean is therefore wrapped in a QDBusVariant inside a list, while "b" describes the
    // bare argument of the emitted signal. True announces the sleep, false the wake.
    call << QStringLiteral("org.freedesktop.login1.Manager") << QStringLiteral("PrepareForSleep") << QStringLiteral("b")
         << QVariant::fromValue(QVariantList{QVariant::fromValue(QDBusVariant(sleeping))});
    const QDBusMessage reply = connection_->call(call, QDBus::Block, 5000);
    // A failed assertion here returns from this helper only; the test itself goes on to its next
    // line.
    ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
  }
  // Returns -1 when the call fails or brings no argument, which matches neither the 0 nor the 1
  // the test waits for.
  int inhibitors() {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                                       "org.freedesktop.login1.Manager", "ListInhibitors");
    const QDBusMessage reply = connection_->call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return -1;
    const QDBusArgument list = reply.arguments().front().value<QDBusArgument>();
    int n = 0;
    list.beginArray();
    // Extracting an entry is what moves the iterator on, so each one is read out whole although
    // only the number matters.
    while (!list.atEnd()) {
      QVariant entry;
      list >> entry;
      ++n;
    }
    list.endArray();
    return n;
  }

 private:
  QProcess bus_;
  QProcess mock_;
  QString address_;
  std::unique_ptr<QDBusConnection> connection_;
};

TEST(SleepWake, LogindSleepStopsPlaybackAndWakeStartsItAgain) {
  MockLogind logind;
  ASSERT_TRUE(logind.ready());
  // Declared after logind, so it is destroyed while the bus and the mock still run.
  LogindSleepMonitor monitor(logind.bus());
  Player player(nullptr, nullptr, &monitor);
  ASSERT_TRUE(player.delegate.applicationDidFinishLaunching());
  EXPECT_TRUE(monitor.holdsInhibitor());
  EXPECT_EQ(logind.inhibitors(), 1);

  // Leaves the entries of the launch out of the comparison at the end. count() still looks at the
  // whole journal, so its == 1 also requires that the launch recorded no stop or play.
  const std::size_t mark = player.journal.size();
  logind.prepareForSleep(true);
  ASSERT_TRUE(spinUntil([&] { return count(player.journal, "control: stop") == 1; }, 30000));
  EXPECT_TRUE(player.cloudLog.isSystemSleeping());
  // The machine may sleep once playback has stopped.
  EXPECT_TRUE(spinUntil([&] { return logind.inhibitors() == 0; }, 30000));

  logind.prepareForSleep(false);
  // Play is the last entry expected, so waiting for it makes the sequence below complete before it
  // is compared.
  ASSERT_TRUE(spinUntil([&] { return count(player.journal, "control: play") == 1; }, 30000));
  EXPECT_FALSE(player.cloudLog.isSystemSleeping());
  EXPECT_THAT(Journal(player.journal.begin() + mark, player.journal.end()),
              ElementsAre("control: trigger STOP_BY_SLEEP", "control: stop", "control: resetStateForWake",
                          "control: trigger WAKE_UP_FROM_SLEEP", "control: play"));
  // The lock given up for the sleep is taken again after the wake, so that the next sleep can be
  // delayed too.
  EXPECT_TRUE(spinUntil([&] { return logind.inhibitors() == 1; }, 30000));
}

}  // namespace
}  // namespace oblanto::testing

// The windows are real ones on the private X server; offscreen while the test runner lists the cases.
int main(int argc, char** argv) {
  // Has to be set before the application object is made, because Qt chooses its platform plugin
  // then. An unset DISPLAY and an empty one both select offscreen.
  qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
