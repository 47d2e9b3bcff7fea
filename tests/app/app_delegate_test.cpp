/*
 * Runs an AppDelegate through start-up, keys, sleep, display and network changes and termination,
 * with fakes in place of the platform's services. The fake control and the fake services write to
 * one shared journal, so a test can check the order of calls across both; cloud reports are
 * collected apart from it. A test puts settings and fakes in place, calls start(), notes the
 * journal's size, causes an event and compares what was added since. Manual time moves only
 * through timers.advance(), while queued work needs processEvents(), and the tests that wait for
 * rendered frames poll against real time. The program has its own main() because the windows need
 * a QGuiApplication that outlives each test.
 */
#include "app/app_delegate.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlExtensionPlugin>
#include <QQuickItem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "app/always_key_window.h"
#include "app/cloud_log_state.h"
#include "app/current_network_path.h"
#include "app/infobar_sources.h"
#include "app_fakes.h"
#include "base/settings/settings.h"
#include "manual_timer_source.h"
#include "menu/model/infobar_model.h"
#include "platform/display_services.h"
#include "support/log_lines.h"
#include "support/memory_cloud_log_state.h"
#include "support/temp_dir.h"

namespace oblanto::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// Needs a start-up that went through: window() is null when the login item ended it.
QRect frameOf(const AppDelegate& delegate) { return delegate.window()->geometry(); }

// Runs several passes, because work run in one pass may queue more for the next. It does not wait,
// so anything that depends on manual time still needs timers.advance().
void processEvents() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The delegate gets references to the members here, so their order matters: the fakes are built
// before it and outlive it, and the services need the journal to exist first.
class AppDelegateTest : public ::testing::Test {
 protected:
  // The cloud log shares the manual clock, so its start date can be compared with times reached by
  // timers.advance(). The timers are declared before it and so already exist here.
  AppDelegateTest() : cloudLog(timers.clock()) {}

  // Builds and starts the delegate; the journal then starts empty.
  AppDelegate& start(bool expectRunning = true) {
    // The assignment builds the new delegate before it destroys the old one. A test that starts
    // twice must therefore reset the pointer first, or two delegates share the same fakes for a
    // moment.
    delegate = std::make_unique<AppDelegate>(AppDelegateEnvironment{
        .timers = timers,
        .crashReporter = crashReporter,
        .push = push,
        .loginItem = loginItem,
        .sleepWake = sleepWake,
        .network = network,
        .displays = displays,
        .windowList = windowList,
        .screenSaver = screenSaver,
        .cloudLog = cloudLog,
        .services = services,
        .serialNumber = [this] { return serial; },
        .configureLogging = [this] { journal.push_back("logging"); },
        .makeControl =
            [this] {
              // The delegate takes ownership; the raw pointer kept here lets tests look at the
              // control afterwards. Both flags are copied at this moment, so changing the
              // fixture's flags after start() has no effect on this control.
              auto made = std::make_unique<RecordingControl>(journal);
              control = made.get();
              control->appsEmpty = appsEmpty;
              control->background = background;
              return made;
            },
        .playerView = playerView,
        .firstFrameShown = [this] { ++firstFrames; },
    });
    // Has to come before the launch call, which is where the root view is otherwise compiled and
    // built.
    if (prepareRootView) delegate->prepareRootView();
    // The result is false when the start-up ends the player, as it does after a login item was
    // removed.
    EXPECT_EQ(delegate->applicationDidFinishLaunching(), expectRunning);
    // Lets the work queued by the launch, such as the push registration, run before the test looks
    // at anything.
    processEvents();
    return *delegate;
  }

  // Sends only a key press, straight to the window and synchronously: the effect is there on
  // return and no keyboard focus is needed. The event may live on the stack because sendEvent()
  // does not take ownership of it.
  void key(int code, bool autoRepeat = false) {
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, QString(), autoRepeat);
    QCoreApplication::sendEvent(delegate->window(), &press);
  }

  // The mark is a journal size taken earlier. The journal must not be cleared in between, or the
  // start of the range would lie past its end.
  std::vector<std::string> since(std::size_t mark) const { return {journal.begin() + mark, journal.end()}; }

  TempDir home;  // the settings store
  // Follows the directory because its initialiser reads the path. Each test gets its own
  // directory, which keeps stored settings from passing from one test to the next.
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
  // Reports arrive here and not in the journal, so exact journal comparisons are not disturbed by
  // them.
  CloudReports reports;
  std::string serial = "C02TEST123";
  // When true, the start-up loads the advertising settings; when false, apps are already there and
  // the load is skipped.
  bool appsEmpty = true;
  // Gives the fake control a background player, whose calls appear in the journal as "control:
  // background ...".
  bool background = false;
  // Left empty, there is no root view to wait for, and the services are started before start()
  // returns.
  QUrl playerView;
  bool prepareRootView = false;  // its types compiled from before the start-up, as the player does
  // Null until the delegate asks for its control. The delegate owns the object, so the pointer
  // must not be used after the delegate is gone.
  RecordingControl* control = nullptr;
  int firstFrames = 0;  // the service manager's notices that the player is up
  // Declared last so that it is destroyed first, while the fakes it refers to are still alive.
  std::unique_ptr<AppDelegate> delegate;
};

// Without a root view the whole sequence is in the journal when start() returns. ElementsAre
// compares the full list, so an added, missing or moved step fails the test.
TEST_F(AppDelegateTest, StartsInTheOrderOfTheStartUp) {
  start();
  EXPECT_THAT(journal,
              ElementsAre("logging", "control: loadAdvertisingSettings", "services: HBThread",
                          "services: WebService 8005", "services: WebService startServer", "services: BonjourService",
                          "services: SerialInput", "services: RFIDReader", "services: loadArrangement"));
  EXPECT_EQ(crashReporter.userId, "C02TEST123");
  EXPECT_EQ(crashReporter.serial, "C02TEST123");
  EXPECT_TRUE(crashReporter.crashes);
  EXPECT_TRUE(crashReporter.analytics);
  EXPECT_EQ(crashReporter.reportingStarts, 1);
  EXPECT_EQ(push.registrations, 1);
  // The start-up must have installed its handlers in the fakes; later tests call these directly to
  // play the part of the system.
  EXPECT_TRUE(sleepWake.willSleep && sleepWake.didWake);
  EXPECT_TRUE(network.update);
  EXPECT_TRUE(displays.handler);
}

// With a root view, the heartbeat, the local API and the inputs wait for the content's first
// frame; a controller that never loads content has them started a few seconds later anyway. The
// advertising settings are loaded before it: the first slide's VIOOH component bids as it is made.
TEST_F(AppDelegateTest, WithARootViewTheServicesStartAfterTheFirstFrameOrSoonAfter) {
  playerView = QUrl(QStringLiteral("qrc:/Oblanto/App/Player.qml"));
  start();
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "services: HBThread"), 0);
  // The event passes inside start() have already run, so an exact match here shows that the
  // services really wait and were not merely queued.
  EXPECT_THAT(journal, ElementsAre("logging", "control: loadAdvertisingSettings"));
  QElapsedTimer waited;
  waited.start();
  // Waits for loadArrangement because it is the last step of the services' start: once it is in
  // the journal, the others are too. The limit is in real time, so a start that never comes fails
  // the expectations below and does not hang the run.
  while (std::count(journal.begin(), journal.end(), "services: loadArrangement") == 0 && waited.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_THAT(journal, ::testing::IsSupersetOf({"services: HBThread", "services: WebService startServer",
                                                "services: RFIDReader", "services: loadArrangement"}));
  // Two triggers can start the services, the first frame and the delay after it, and together they
  // must start them only once.
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "services: HBThread"), 1);
}

// The player is up, for the service manager, once its window has shown a frame, and only once.
TEST_F(AppDelegateTest, TheFirstFrameOnScreenIsAnnouncedOnce) {
  playerView = QUrl(QStringLiteral("qrc:/Oblanto/App/Player.qml"));
  start();
  QElapsedTimer waited;
  waited.start();
  while (firstFrames == 0 && waited.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  // An assertion and not an expectation: if no frame came within the limit, the second half would
  // prove nothing.
  ASSERT_EQ(firstFrames, 1);
  // Frames after it announce nothing more.
  QElapsedTimer more;
  more.start();
  // Asks for a redraw on each turn for a second, so that more frames are produced. A notice still
  // tied to every frame would raise the count above one.
  while (more.elapsed() < 1000) {
    delegate->window()->update();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  EXPECT_EQ(firstFrames, 1);
}

// The root view is the same whether its types were compiled beforehand or at its step: built
// with the delegate's properties, or, when it cannot be loaded, no root view and the services at
// once.
TEST_F(AppDelegateTest, ARootViewPreparedBeforeTheStartUpIsBuiltAsOneMadeAtItsStep) {
  // "prepared" selects whether prepareRootView() runs before the launch; "loads" says whether the
  // view's address leads to a root object. The four cases pair each address with both ways, and
  // the outcome may depend on the address alone.
  struct Case {
    const char* view;
    bool prepared;
    bool loads;
  };
  for (const Case& c :
       {Case{"qrc:/Oblanto/App/Player.qml", false, true}, Case{"qrc:/Oblanto/App/Player.qml", true, true},
        Case{"qrc:/Oblanto/App/NoSuchView.qml", false, false}, Case{"qrc:/Oblanto/App/NoSuchView.qml", true, false}}) {
    SCOPED_TRACE(std::string(c.view) + (c.prepared ? " prepared" : " at its step"));
    // The old delegate goes before the journal is cleared, so nothing it writes while ending is
    // counted for the next case.
    delegate.reset();
    journal.clear();
    playerView = QUrl(QString::fromLatin1(c.view));
    prepareRootView = c.prepared;
    start();
    QQuickItem* root = delegate->window()->rootObject();
    EXPECT_EQ(root != nullptr, c.loads);
    if (root != nullptr) {
      // The item is found by its object name, and the "display" property must hold an object: a
      // view that loaded but was not given the delegate's properties would fail here.
      EXPECT_NE(root->findChild<QQuickItem*>("playerFrame"), nullptr);
      EXPECT_NE(root->property("display").value<QObject*>(), nullptr);
    }
    // Without a root view nothing waits for a first frame.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "services: HBThread"), c.loads ? 0 : 1);
  }
}

// Texts cost their fonts' set-up on the way to the first frame: the root view makes none of its
// own until it shows one (a notification, the hand-over's alert, the screen's number).
TEST_F(AppDelegateTest, TheRootViewMakesNoTextBeforeItShowsOne) {
  playerView = QUrl(QStringLiteral("qrc:/Oblanto/App/Player.qml"));
  start();
  QQuickItem* root = delegate->window()->rootObject();
  ASSERT_NE(root, nullptr);
  QStringList texts;
  // The class name is compared by its beginning because a type extended in QML gets a suffix on
  // its class name; the same prefix also covers text inputs and editors. An item without an object
  // name adds an empty string, which still makes the list non-empty and fails the test.
  for (QQuickItem* item : root->findChildren<QQuickItem*>())
    if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("QQuickText")))
      texts << item->objectName();
  EXPECT_TRUE(texts.isEmpty()) << texts.join(QLatin1String(", ")).toStdString();
}

// The registration must be queued and not made within the launch call. The first delegate cannot
// show this, since start() runs the queue, so a second one is launched on the same fakes and the
// count is read before and after the queue runs.
TEST_F(AppDelegateTest, PushRegistrationRunsAfterTheStartUpReturned) {
  delegate = nullptr;
  appsEmpty = false;
  start();
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "control: loadAdvertisingSettings"), 0);
  // start() processed the events; a second delegate without processing shows the queueing.
  AppDelegate second(AppDelegateEnvironment{timers,
                                            crashReporter,
                                            push,
                                            loginItem,
                                            sleepWake,
                                            network,
                                            displays,
                                            windowList,
                                            screenSaver,
                                            cloudLog,
                                            services,
                                            [] { return std::string(); },
                                            nullptr,
                                            [this] { return std::make_unique<RecordingControl>(journal); },
                                            {},
                                            {}});
  ASSERT_TRUE(second.applicationDidFinishLaunching());
  // Still the first delegate's registration: the second one's is waiting in the queue.
  EXPECT_EQ(push.registrations, 1);
  processEvents();
  EXPECT_EQ(push.registrations, 2);
}

struct NotificationCase {
  const char* name;
  std::string userInfo;
  bool heartbeatRunning;
  std::vector<std::string> handedOver;  // the uuids of the tasks that reached the heartbeat
  const char* errorLine;                // the one error line, or none
  // GoogleTest finds this through the argument's type and prints the case's name in its messages
  // instead of the raw bytes of the struct.
  friend void PrintTo(const NotificationCase& c, std::ostream* out) { *out << c.name; }
};

class RemoteNotificationTest : public AppDelegateTest, public ::testing::WithParamInterface<NotificationCase> {};

// The user info of a notification is a heartbeat payload: its tasks go to the heartbeat's task
// handler; anything that is no payload is logged and changes nothing.
TEST_P(RemoteNotificationTest, TheTasksOfAPayloadReachTheHeartbeat) {
  const NotificationCase& c = GetParam();
  start();
  services.heartbeatRunning = c.heartbeatRunning;
  // The delegate registers itself as receiver during the start-up; the call below goes through
  // that pointer, as a real notification would.
  ASSERT_EQ(push.receiver, delegate.get());
  log::flush();  // the start-up's lines are written before
  LogLines log;
  push.receiver->didReceiveRemoteNotification(c.userInfo);

  // Joins the tasks of all calls into one list, so the order of the tasks is checked but not how
  // they were divided into calls. A task without a "uuid" would show up as an empty string.
  std::vector<std::string> handed;
  for (const auto& tasks : services.notifiedTasks)
    for (const auto& task : tasks) handed.push_back(task.value("uuid", ""));
  EXPECT_EQ(handed, c.handedOver);
  const std::string text = log.text();
  EXPECT_EQ(log.count("Received a remote notification. userinfo: "), 1) << text;
  EXPECT_EQ(log.count("error "), c.errorLine ? 1 : 0) << text;
  if (c.errorLine) {
    // Together with the count above, this shows that the one error line is the expected one and
    // that no second error follows it.
    EXPECT_EQ(log.count(std::string("error failed to recode userInfo: ") + c.errorLine), 1) << text;
  }
  // A payload without tasks writes nothing but its one line; tasks without a heartbeat are dropped.
  if (c.handedOver.empty() && !c.errorLine) {
    // Lines are counted by their line ends. "NoTasks" leaves one, the notice of the notification;
    // "NoHeartbeatYet" leaves two, the second for the tasks that were dropped.
    EXPECT_EQ(log.count("\n"), c.heartbeatRunning ? 1 : 2) << text;
  }
  // The line names the tasks, never their values (a task may carry a password).
  EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
}

// A valid task with a password in it, so that each payload built from it also tests that the value
// stays out of the log.
const std::string kReboot = R"({"uuid":"t-1","tasktype":"reboot","taskdone":0,"date":1.0,"password":"s3cret"})";
// A payload is taken whole or not at all: in "ATaskNotAnObject" the first task is valid, yet none
// is handed over because the second is a plain string. "NotJson" is the same text as a good
// payload with the closing brackets left off.
INSTANTIATE_TEST_SUITE_P(
    Payloads, RemoteNotificationTest,
    ::testing::Values(
        NotificationCase{
            "Tasks", R"({"tasks":[)" + kReboot + R"(,{"uuid":"t-2","tasktype":"x"}]})", true, {"t-1", "t-2"}, nullptr},
        NotificationCase{"WithOtherKeys",
                         R"({"registration_status":1,"name":"Shop","tasks":[)" + kReboot + "]}",
                         true,
                         {"t-1"},
                         nullptr},
        NotificationCase{"NoTasks", R"({"tasks":[]})", true, {}, nullptr},
        NotificationCase{"NoHeartbeatYet", R"({"tasks":[)" + kReboot + "]}", false, {}, nullptr},
        NotificationCase{"NotJson", R"({"tasks":[)" + kReboot, true, {}, "payload: not valid JSON"},
        NotificationCase{"NotAnObject", "[" + kReboot + "]", true, {}, "payload: not a JSON object"},
        NotificationCase{
            "TasksMissing", R"({"name":"s3cret"})", true, {}, R"(payload: "tasks" is missing or not an array)"},
        NotificationCase{"ATaskNotAnObject",
                         R"({"tasks":[)" + kReboot + R"(,"s3cret"]})",
                         true,
                         {},
                         "payload: a task is not a JSON object"},
        NotificationCase{"AKeyOfTheWrongType",
                         R"({"registration_status":"s3cret","tasks":[)" + kReboot + "]}",
                         true,
                         {},
                         R"(payload: "registration_status" is not an integer)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The login item is looked at after logging is configured and before the control or the window is
// made, which is why "logging" is the only entry. The cloud log is saved once on this way out.
TEST_F(AppDelegateTest, AnEnabledLoginItemIsRemovedAndThePlayerEnds) {
  loginItem.enabled = true;
  start(false);
  EXPECT_EQ(reports.count("Login Item was enabled, deactivating it to prevent duplicate app launches"), 1);
  EXPECT_EQ(cloudLog.saves, 1);
  EXPECT_EQ(delegate->window(), nullptr);
  EXPECT_THAT(journal, ElementsAre("logging"));
}

// A removal that fails must not cost the player its start: reaching the last step,
// loadArrangement, shows that the start-up ran to its end.
TEST_F(AppDelegateTest, AFailedLoginItemRemovalIsReportedAndTheStartUpGoesOn) {
  loginItem.enabled = true;
  loginItem.succeeds = false;
  start();
  EXPECT_EQ(reports.count("failed to deactivate Login Item with error: not allowed"), 1);
  ASSERT_NE(delegate->window(), nullptr);
  EXPECT_EQ(journal.back(), "services: loadArrangement");
}

TEST_F(AppDelegateTest, FullScreenOverAllScreensAndEscapeTogglesTheDebugWindow) {
  displays.list = {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}};
  start();
  AlwaysKeyWindow* window = delegate->window();
  // The window covers the bounds of both screens: 1920 + 1920 = 3840 wide and 1080 high.
  EXPECT_EQ(frameOf(*delegate), QRect(0, 0, 3840, 1080));
  EXPECT_TRUE(window->flags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(window->flags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(delegate->foregroundTaskRunning());
  EXPECT_EQ(window->color(), QColor(Qt::black));

  key(Qt::Key_Escape);
  EXPECT_TRUE(delegate->debug());
  // The debug window has half the first screen's width and height and is centred on it: 960 by
  // 540, at (1920 - 960) / 2 = 480 and (1080 - 540) / 2 = 270.
  EXPECT_EQ(frameOf(*delegate), QRect(480, 270, 960, 540));
  EXPECT_FALSE(window->flags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(window->flags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(window->flags() & Qt::WindowTitleHint);
  EXPECT_FALSE(window->flags() & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(delegate->foregroundTaskRunning());
  // Two of the foreground task's thirty-second periods pass, so a timer left running would have
  // had its chance to bring the task back.
  timers.advance(60s);
  EXPECT_FALSE(delegate->foregroundTaskRunning());

  key(Qt::Key_Escape);
  EXPECT_FALSE(delegate->debug());
  EXPECT_EQ(frameOf(*delegate), QRect(0, 0, 3840, 1080));
  EXPECT_TRUE(window->flags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(delegate->foregroundTaskRunning());
}

TEST_F(AppDelegateTest, AnotherProgramInFrontTakesThePlayerOffTheTopUntilItIsActivatedAgain) {
  start();
  // The control reaches the window only through the WindowKeeper interface, which the delegate
  // implements; the calls below take the same way.
  ASSERT_EQ(control->keeper, static_cast<WindowKeeper*>(delegate.get()));
  WindowKeeper& keeper = *control->keeper;
  AlwaysKeyWindow* window = delegate->window();
  const QRect frame = frameOf(*delegate);

  keeper.stopKeepInFront();
  EXPECT_FALSE(delegate->foregroundTaskRunning());
  keeper.letOthersInFront(true);
  EXPECT_FALSE(window->isVisible());
  // The window is hidden and loses only its place on top. Frame and position stay, so it can come
  // back without being laid out again.
  EXPECT_TRUE(window->flags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(window->flags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(frameOf(*delegate), frame);
  timers.advance(60s);
  EXPECT_FALSE(delegate->foregroundTaskRunning());

  // Two separate steps: this one restarts the foreground task, and activatePlayer() shows the
  // window and puts it back on top.
  keeper.startKeepInFront();
  EXPECT_TRUE(delegate->foregroundTaskRunning());
  keeper.activatePlayer();
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->flags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(frameOf(*delegate), frame);

  // The debug window keeps its own look.
  key(Qt::Key_Escape);
  keeper.letOthersInFront(false);
  keeper.activatePlayer();
  EXPECT_TRUE(window->flags() & Qt::WindowTitleHint);
  EXPECT_FALSE(window->flags() & Qt::WindowStaysOnTopHint);
  // The debug state wins over the request: the task stays off until Escape returns the window to
  // full screen.
  keeper.startKeepInFront();
  EXPECT_FALSE(delegate->foregroundTaskRunning());
}

TEST_F(AppDelegateTest, TheScreenSaverIsHeldOffWhileFullScreenAndAwake) {
  start();
  EXPECT_TRUE(screenSaver.suspended);
  key(Qt::Key_Escape);  // the debug window lets the display blank
  EXPECT_FALSE(screenSaver.suspended);
  key(Qt::Key_Escape);
  EXPECT_TRUE(screenSaver.suspended);

  sleepWake.willSleep();
  // Letting go takes effect within the sleep notification itself, without the queue being run. The
  // wake below is looked at only after the queue has run.
  EXPECT_FALSE(screenSaver.suspended);
  sleepWake.didWake();
  processEvents();
  EXPECT_TRUE(screenSaver.suspended);

  // A wake in the debug window keeps it let go.
  key(Qt::Key_Escape);
  sleepWake.willSleep();
  sleepWake.didWake();
  processEvents();
  EXPECT_FALSE(screenSaver.suspended);
  key(Qt::Key_Escape);
  EXPECT_TRUE(screenSaver.suspended);

  delegate->applicationWillTerminate();
  EXPECT_FALSE(screenSaver.suspended);
}

TEST_F(AppDelegateTest, TheForegroundKeeperRunsEveryThirtySecondsAndOnlyOnce) {
  start();
  // The count is taken with the task already running, so it is the reference for the repeated
  // starts below. The 95 seconds cover three periods, at 30, 60 and 90, and the task must still be
  // running after them.
  const int timersRunning = timers.activeTimers();
  timers.advance(95s);
  EXPECT_TRUE(delegate->foregroundTaskRunning());
  delegate->startForegroundTask();
  delegate->startForegroundTask();
  EXPECT_EQ(timers.activeTimers(), timersRunning);
  delegate->cancelForegroundTask();
  EXPECT_FALSE(delegate->foregroundTaskRunning());
}

struct CursorCase {
  const char* cursor;
  bool hiddenInFullScreen;
};

class CursorTest : public AppDelegateTest, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(CursorTest, PointerHiddenOnlyForNone) {
  // Set before start(), because the pointer is put in place during the start-up.
  settings::cursor.set(GetParam().cursor);
  start();
  // overrideCursor() is null when no override is set, so it is tested before its shape is read.
  const auto hidden = [] {
    return QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::BlankCursor;
  };
  EXPECT_EQ(hidden(), GetParam().hiddenInFullScreen);
  key(Qt::Key_Escape);
  EXPECT_FALSE(hidden());
  key(Qt::Key_Escape);
  EXPECT_EQ(hidden(), GetParam().hiddenInFullScreen);
  // The override belongs to the application and not to the window. If the delegate left it behind,
  // the pointer would stay hidden for whatever runs next.
  delegate = nullptr;
  EXPECT_FALSE(hidden());
}

INSTANTIATE_TEST_SUITE_P(Settings, CursorTest,
                         ::testing::Values(CursorCase{"none", true}, CursorCase{"arrow", false},
                                           CursorCase{"", false}));

struct ArrowCase {
  bool swipeEnabled;
  int key;
  std::vector<std::string> calls;
};

class ArrowKeyTest : public AppDelegateTest, public ::testing::WithParamInterface<ArrowCase> {};

TEST_P(ArrowKeyTest, StepsSlidesWhenSwipingIsOn) {
  settings::swipeEnabled.set(GetParam().swipeEnabled);
  start();
  const std::size_t mark = journal.size();
  key(GetParam().key);
  // Compares the whole list, so an empty expectation means that the key caused no call at all, not
  // even a restart of the touch timeout.
  EXPECT_EQ(since(mark), GetParam().calls);
  EXPECT_FALSE(delegate->debug());
}

// With swiping on, an arrow first starts the touch timeout, then fires its trigger, then steps the
// slide. With swiping off, or for other keys, nothing happens.
INSTANTIATE_TEST_SUITE_P(
    Keys, ArrowKeyTest,
    ::testing::Values(ArrowCase{true, Qt::Key_Left,
                                {"control: startTouchTimeoutTimer", "control: trigger KEYBOARD_LEFT_ARROW",
                                 "control: playPreviousSlide"}},
                      ArrowCase{true, Qt::Key_Right,
                                {"control: startTouchTimeoutTimer", "control: trigger KEYBOARD_RIGHT_ARROW",
                                 "control: playNextFromMainSlide"}},
                      ArrowCase{false, Qt::Key_Left, {}}, ArrowCase{false, Qt::Key_Right, {}},
                      ArrowCase{true, Qt::Key_Up, {}}, ArrowCase{true, Qt::Key_Return, {}}));

// A held arrow sends a first key-down and then its repeats: each steps one slide.
TEST_F(AppDelegateTest, AHeldArrowStepsOnEveryRepeat) {
  // The setting is not touched here, so the test also relies on swiping being on by default.
  start();
  const std::size_t mark = journal.size();
  key(Qt::Key_Right);
  key(Qt::Key_Right, true);
  key(Qt::Key_Right, true);
  key(Qt::Key_Left, true);
  const auto calls = since(mark);
  // One press and two repeats make three steps. The left arrow's single event is a repeat without
  // a press before it, and it counts as well.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "control: playNextFromMainSlide"), 3);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "control: playPreviousSlide"), 1);
}

TEST_F(AppDelegateTest, ThePlayerStepsAsideWhileTheReceiverWindowIsOnScreen) {
  settings::airserver.set(true);
  start();
  EXPECT_TRUE(delegate->airServerCheckerRunning());
  // The check runs every two seconds and not at once: after the first period the list has been
  // asked for exactly once.
  timers.advance(2s);
  EXPECT_EQ(windowList.asked, 1);
  EXPECT_FALSE(delegate->hidden());

  // One foreign window and the receiver's: the match has to be found among others and not just in
  // the first place.
  windowList.windows = std::vector<OnScreenWindow>{{"xterm", "XTerm", "shell"}, {"AirServer", "Xmessage", ""}};
  timers.advance(2s);
  EXPECT_TRUE(delegate->hidden());
  EXPECT_FALSE(delegate->window()->isVisible());
  EXPECT_FALSE(delegate->foregroundTaskRunning());
  EXPECT_TRUE(delegate->window()->flags() & Qt::FramelessWindowHint);  // keeps its full-screen settings
  // Five more checks find the same window. The player must stay hidden and not switch back and
  // forth with each check.
  timers.advance(10s);
  EXPECT_TRUE(delegate->hidden());

  // An empty list is a real answer, that no window is there, and brings the player back. A list
  // that could not be had is a different case.
  windowList.windows = std::vector<OnScreenWindow>{};
  timers.advance(2s);
  EXPECT_FALSE(delegate->hidden());
  EXPECT_TRUE(delegate->window()->isVisible());
  EXPECT_TRUE(delegate->foregroundTaskRunning());
}

TEST_F(AppDelegateTest, NoWindowListChangesNothing) {
  settings::airserver.set(true);
  start();
  // No value means that the windows are unknown. The check keeps running, two times in four
  // seconds, but must not draw a conclusion from it.
  windowList.windows = std::nullopt;
  timers.advance(4s);
  EXPECT_EQ(windowList.asked, 2);
  EXPECT_FALSE(delegate->hidden());
}

TEST_F(AppDelegateTest, EnablingTwiceKeepsOneCheckAndDisablingStopsIt) {
  settings::airserver.set(true);
  start();
  // Calling this while the check runs must not add a timer: with three of them the list would have
  // been asked for three times after two seconds.
  delegate->handleAirServerChecker();
  delegate->handleAirServerChecker();
  timers.advance(2s);
  EXPECT_EQ(windowList.asked, 1);
  settings::airserver.set(false);
  delegate->handleAirServerChecker();
  EXPECT_FALSE(delegate->airServerCheckerRunning());
  timers.advance(10s);
  EXPECT_EQ(windowList.asked, 1);
}

// The server's reconfiguration reaches the receiver watch through the services at once.
TEST_F(AppDelegateTest, TheReceiverSettingIsLookedAtAgainWhenTheServerChangesIt) {
  start();
  // The delegate leaves a callback with the services during the start-up; calling it stands for
  // the server's change of settings.
  ASSERT_TRUE(services.receiverCheck);
  EXPECT_FALSE(delegate->airServerCheckerRunning());
  settings::airserver.set(true);
  services.receiverCheck();
  EXPECT_TRUE(delegate->airServerCheckerRunning());
  settings::airserver.set(false);
  services.receiverCheck();
  EXPECT_FALSE(delegate->airServerCheckerRunning());
  // The callback works on the delegate, so the delegate has to take it back when it is destroyed;
  // otherwise the services would call into a dead object.
  delegate.reset();
  EXPECT_FALSE(services.receiverCheck) << "a check of the delegate outlived it";
}

TEST_F(AppDelegateTest, SleepStopsAndWakeStartsPlaybackAgain) {
  background = true;
  start();
  std::size_t mark = journal.size();
  sleepWake.willSleep();
  // The sleeping mark is set within the notification, while stopping playback is queued and needs
  // the event passes below.
  EXPECT_TRUE(cloudLog.isSystemSleeping());
  EXPECT_TRUE(since(mark).empty());  // on the main actor, after the notification
  processEvents();
  EXPECT_THAT(since(mark), ElementsAre("control: trigger STOP_BY_SLEEP", "control: stop", "control: background stop"));

  // An hour passes during the sleep so that the last check can tell the moment of waking from the
  // original start: the start date must be the new one.
  timers.advance(3600s);
  mark = journal.size();
  sleepWake.didWake();
  processEvents();
  // The state is reset before the trigger fires, and both come before playback. The background
  // starts before the main player, while on sleep it stopped after it.
  EXPECT_THAT(since(mark), ElementsAre("control: resetStateForWake", "control: trigger WAKE_UP_FROM_SLEEP",
                                       "control: background play", "control: play"));
  EXPECT_FALSE(cloudLog.isSystemSleeping());
  EXPECT_EQ(cloudLog.appStartDate(), timers.clock().now());
}

TEST_F(AppDelegateTest, ADisplayChangeIsReportedResizesAtOnceAndReloadsOnceAfterTheLastChange) {
  start();
  const std::size_t mark = journal.size();
  displays.list = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  // Two flags in one call give a single report, and the added screen decides its text.
  displays.handler(7, display_change::kAdd | display_change::kSetMode);
  ASSERT_EQ(reports.reports.size(), 1u);
  EXPECT_EQ(reports.reports[0].message, "screen (re-)connected id: 7");
  EXPECT_EQ(reports.reports[0].level, LogLevel::notice);
  EXPECT_TRUE(reports.reports[0].ignoreAtStart);
  EXPECT_FALSE(reports.reports[0].ignoreWhileSleeping);
  // 1920 + 1280 = 3200 wide; the height is that of the taller screen, 1080. The frame follows at
  // once, without time being advanced.
  EXPECT_EQ(frameOf(*delegate), QRect(0, 0, 3200, 1080));

  // Each change restarts a five-second wait. The changes come at 0, 3 and 6 seconds, so the reload
  // is due at 11: nothing has happened at 10.9, and it comes with the next 100 ms.
  timers.advance(3s);
  displays.handler(7, display_change::kMoved);
  timers.advance(3s);
  displays.list = {{0, 0, 1920, 1080}};
  displays.handler(7, display_change::kRemove);
  EXPECT_EQ(frameOf(*delegate), QRect(0, 0, 1920, 1080));
  timers.advance(4900ms);
  EXPECT_TRUE(since(mark).empty());
  timers.advance(100ms);
  EXPECT_THAT(since(mark), ElementsAre("services: loadArrangement"));
  // A wait left over from the earlier changes would show up here as a second reload.
  timers.advance(60s);
  EXPECT_EQ(since(mark).size(), 1u);
  EXPECT_EQ(reports.count("screen dis-connected id: 7"), 1);
  EXPECT_EQ(reports.count("display arrangement changed id: 7"), 1);
}

TEST_F(AppDelegateTest, ABeginConfigurationCallDoesNothing) {
  start();
  const std::size_t mark = journal.size();
  // The begin flag outweighs the remove flag sent with it. Ten seconds are longer than the
  // reload's wait, so a reload started by mistake would be seen.
  displays.handler(3, display_change::kBeginConfiguration | display_change::kRemove);
  timers.advance(10s);
  EXPECT_TRUE(reports.reports.empty());
  EXPECT_TRUE(since(mark).empty());
}

TEST_F(AppDelegateTest, TheDebugFrameFollowsTheScreensToo) {
  start();
  key(Qt::Key_Escape);
  displays.list = {{0, 0, 1280, 720}, {1280, 0, 1920, 1080}};
  displays.handler(1, display_change::kSetMode);
  // Half of the first screen, 1280 by 720, centred on it: 640 by 360 at (320, 180). The larger
  // second screen plays no part.
  EXPECT_EQ(frameOf(*delegate), QRect(320, 180, 640, 360));
}

const NetworkPath kOffline{NetworkPath::Status::unsatisfied, std::nullopt};
const NetworkPath kWifi{NetworkPath::Status::satisfied, NetworkPath::InterfaceType::wifi};
const NetworkPath kWired{NetworkPath::Status::satisfied, NetworkPath::InterfaceType::wiredEthernet};
// A working path whose interface type is not given, as opposed to one that is given as "other".
const NetworkPath kOtherInterface{NetworkPath::Status::satisfied, std::nullopt};
const char* const kNoInternet = "Player is not connected to the internet";

TEST_F(AppDelegateTest, StartingWithoutNetworkReportsOnceAfterTheQuietPeriod) {
  start();
  network.update(kOffline);
  timers.advance(10s);
  // A second offline notice at 10 seconds must neither add a report nor move the first. There is
  // none at 59 seconds and one at 60.2, so the wait counts from the start and not from the last
  // notice.
  network.update(kOffline);
  timers.advance(49s);
  EXPECT_EQ(reports.count(kNoInternet), 0);
  timers.advance(1200ms);
  EXPECT_EQ(reports.count(kNoInternet), 1);
  EXPECT_EQ(reports.reports.back().level, LogLevel::failure);
  EXPECT_TRUE(reports.reports.back().ignoreAtStart);
  timers.advance(600s);
  EXPECT_EQ(reports.count(kNoInternet), 1);
  // The delayed report comes once the cloud-log call no longer holds it back.
  EXPECT_GE(timers.clock().now() - cloudLog.appStartDate(), 60s);
}

TEST_F(AppDelegateTest, TheNetworkBackWithinTheQuietPeriodCancelsTheReport) {
  start();
  network.update(kOffline);
  timers.advance(30s);
  network.update(kWired);
  // Runs well past the sixty seconds, so a delayed report that was not cancelled would have come
  // out.
  timers.advance(120s);
  EXPECT_EQ(reports.count(kNoInternet), 0);
}

TEST_F(AppDelegateTest, TheNetworkLostAfterTheQuietPeriodIsReportedAtOnce) {
  start();
  timers.advance(61s);
  network.update(kOffline);
  // Reported within the update itself: 61 seconds after the start there is no quiet period left to
  // wait for.
  EXPECT_EQ(reports.count(kNoInternet), 1);
  // Losing the network clears the interface type, while the path itself is kept with its status.
  EXPECT_EQ(currentInterfaceType(), std::nullopt);
  ASSERT_TRUE(currentPath());
  EXPECT_EQ(currentPath()->status, NetworkPath::Status::unsatisfied);
}

TEST_F(AppDelegateTest, TheQuietPeriodStartsAgainAtWake) {
  start();
  timers.advance(600s);
  sleepWake.didWake();
  processEvents();
  timers.advance(10s);
  network.update(kOffline);
  EXPECT_EQ(reports.count(kNoInternet), 0);
  // The wake came at 600 seconds and the loss at 610, so the report is due at 660; this step
  // reaches 661. Counted from the first start, the quiet period would have been over and the
  // report would have come at once.
  timers.advance(51s);
  EXPECT_EQ(reports.count(kNoInternet), 1);
}

TEST_F(AppDelegateTest, ASatisfiedPathKeepsTheInterfaceTypeAndRestartsPlaybackSyncAndBonjour) {
  // With this set and the role not "actor", a new path only stops the Bonjour server, so the list
  // below ends with the stop.
  settings::RegisteredBefore.set(true);
  background = true;
  start();
  network.update(kWifi);
  EXPECT_EQ(currentInterfaceType(), NetworkPath::InterfaceType::wifi);
  const std::size_t mark = journal.size();
  network.update(kOtherInterface);
  // A working path that names no interface leaves the last known type in place instead of clearing
  // it.
  EXPECT_EQ(currentInterfaceType(), NetworkPath::InterfaceType::wifi);
  EXPECT_THAT(since(mark), ElementsAre("control: retryConnection", "control: background retryConnection",
                                       "control: restartSyncSocket", "services: stopBonjourServer"));
  network.update(kWired);
  EXPECT_EQ(currentInterfaceType(), NetworkPath::InterfaceType::wiredEthernet);
  // Only an unsatisfied path clears the type; one that still requires a connection keeps it.
  network.update({NetworkPath::Status::requiresConnection, std::nullopt});
  EXPECT_EQ(currentInterfaceType(), NetworkPath::InterfaceType::wiredEthernet);
}

// A working path over a medium the backend does not name shows the info bar's "other network".
TEST_F(AppDelegateTest, AWorkingPathOfAnotherMediumIsOtherNetworkInTheInfoBar) {
  start();
  network.update({NetworkPath::Status::satisfied, NetworkPath::InterfaceType::other});
  EXPECT_EQ(currentInterfaceType(), NetworkPath::InterfaceType::other);
  // The sources are asked anew on each call: the same object gives the other glyph after the
  // update below.
  const InfobarSources sources = playerInfobarSources();
  EXPECT_EQ(networkGlyph(sources.network(), std::nullopt), U'\uE423');
  network.update(kOffline);
  EXPECT_EQ(networkGlyph(sources.network(), std::nullopt), U'\uE435');
}

// A new path stops the server in every case. It is advertised again when the role is "actor" or
// the player has not registered before, so "controller" with an earlier registration stays silent
// and without one it does not.
struct BonjourCase {
  const char* flingoType;
  bool registeredBefore;
  bool advertisedAgain;
};

class BonjourRestartTest : public AppDelegateTest, public ::testing::WithParamInterface<BonjourCase> {};

TEST_P(BonjourRestartTest, ANewPathRestartsTheServerOnTheTermsOfTheSetUp) {
  settings::flingoType.set(GetParam().flingoType);
  settings::RegisteredBefore.set(GetParam().registeredBefore);
  start();
  const std::size_t mark = journal.size();
  network.update(kWired);
  const auto calls = since(mark);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "services: stopBonjourServer"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "services: configureAndStartBonjourServer"),
            GetParam().advertisedAgain ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Roles, BonjourRestartTest,
                         ::testing::Values(BonjourCase{"off", true, false}, BonjourCase{"controller", true, false},
                                           BonjourCase{"actor", true, true}, BonjourCase{"off", false, true},
                                           BonjourCase{"controller", false, true}));

// Only the controller has a hand-over to clear, and it does so before the Bonjour server stops.
// The lists are compared whole, so this order is part of the test.
struct TerminationCase {
  const char* flingoType;
  std::vector<std::string> calls;
};

class TerminationTest : public AppDelegateTest, public ::testing::WithParamInterface<TerminationCase> {};

TEST_P(TerminationTest, SavesLogsClearsTheHandOverAsControllerAndStopsBonjour) {
  settings::flingoType.set(GetParam().flingoType);
  start();
  const std::size_t mark = journal.size();
  delegate->applicationWillTerminate();
  EXPECT_EQ(cloudLog.saves, 1);
  EXPECT_EQ(since(mark), GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(
    Roles, TerminationTest,
    ::testing::Values(TerminationCase{"controller", {"services: clearFlingo", "services: stopBonjourServer"}},
                      TerminationCase{"actor", {"services: stopBonjourServer"}},
                      TerminationCase{"off", {"services: stopBonjourServer"}}));

// Without a width or height the view takes the screen's size. "frame" is the expected result for a
// scale factor of 1; the test divides the configured sizes by the actual factor.
struct ViewCase {
  const char* name;
  bool fullscreen;
  std::optional<double> width, height;
  double originX, originY, rotation;
  QRectF frame;
};

class PlayerViewTest : public AppDelegateTest, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(PlayerViewTest, TheRootViewFollowsTheDisplaySettings) {
  const ViewCase& c = GetParam();
  settings::display_0_isFullscreen.set(c.fullscreen);
  settings::display_0_width.set(c.width);
  settings::display_0_height.set(c.height);
  settings::display_0_origin_x.set(c.originX);
  settings::display_0_origin_y.set(c.originY);
  settings::display_0_rotation.set(c.rotation);
  playerView = QUrl(QStringLiteral("qrc:/Oblanto/App/Player.qml"));
  start();
  QQuickItem* root = delegate->window()->rootObject();
  ASSERT_NE(root, nullptr);
  auto* frame = root->findChild<QQuickItem*>("playerFrame");
  ASSERT_NE(frame, nullptr);
  // Only a configured width or height is divided: 800 at a factor of 2 becomes 400. The origin is
  // taken as it is, and in full screen the configured size and origin are ignored.
  const qreal ratio = delegate->window()->screen()->devicePixelRatio();
  // Sizes are device pixels divided by the screen's scale factor.
  const QRectF expected(c.frame.x(), c.frame.y(), c.frame.width() / (c.width && !c.fullscreen ? ratio : 1),
                        c.frame.height() / (c.height && !c.fullscreen ? ratio : 1));
  // An item's rotation does not change its x, y, width and height, so the case turned by 90
  // degrees still compares as 800 by 600 and the angle is checked on its own.
  EXPECT_EQ(QRectF(frame->x(), frame->y(), frame->width(), frame->height()), expected);
  EXPECT_DOUBLE_EQ(frame->rotation(), c.rotation);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, PlayerViewTest,
    ::testing::Values(ViewCase{"fullscreen", true, 800, 600, 10, 20, 0, {0, 0, 1920, 1080}},
                      ViewCase{"windowed", false, 800, 600, 100, 50, 90, {100, 50, 800, 600}},
                      ViewCase{"windowed_screen_size", false, std::nullopt, std::nullopt, 0, 0, 0, {0, 0, 1920, 1080}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace oblanto::testing

// Statically linked QML modules have to be named, or the linker may drop them and the root view's
// types are not found. The macros stand outside the namespaces because they refer to global
// symbols.
Q_IMPORT_QML_PLUGIN(Oblanto_AppPlugin)
Q_IMPORT_QML_PLUGIN(Oblanto_ComponentsPlugin)

int main(int argc, char** argv) {
  // Has to happen before the application object is made, since its constructor picks the platform
  // plugin. A value already set in the environment is kept, so the tests can also be run on a real
  // display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Made before GoogleTest reads the arguments, so Qt takes its own options out first. It lives
  // until the last test has ended, as windows and event passes need it.
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
