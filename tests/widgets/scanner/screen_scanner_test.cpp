// The screen scanner on a private X server: a window of red and blue fills the screen, the real
// screenshot of the screens is averaged under the component, and fake lights on loopback
// (scripts/fake-light) record what they are sent. The scan cycles run on the
// fixture's manual timers: one second on them is one cycle.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRasterWindow>
#include <QScreen>

#include <mutex>

#include "base/logging/cloud_log.h"
#include "core/image/hb_screenshot_helper.h"
#include "light_action.h"
#include "support/component_fixture.h"
#include "support/event_loop_wait.h"
#include "support/log_lines.h"
#include "widgets/scanner/screen_scanner_view_model.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;

// The whole request line is compared, so the order of the parameters and the ".0" of whole numbers
// count. Red and blue come with a gain of 100.0, while kDark has a gain of 0.0 besides its zero
// colours.
const std::string kRed = "GET /color/0?turn=on&blue=0.0&red=255.0&green=0.0&gain=100.0&mode=color";
const std::string kBlue = "GET /color/0?turn=on&blue=255.0&red=0.0&green=0.0&gain=100.0&mode=color";
const std::string kDark = "GET /color/0?turn=on&blue=0.0&red=0.0&green=0.0&gain=0.0&mode=color";

// Red on the left half of the screen, blue on the right.
class RedAndBlue final : public QRasterWindow {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(0, 0, width() / 2, height(), Qt::red);
    // The right part takes what the halving leaves: at a width of 1921 it is 961 wide beside 960,
    // so no column stays unpainted.
    p.fillRect(width() / 2, 0, width() - width() / 2, height(), Qt::blue);
  }
};

// The fake light: its port and the request lines it printed.
class Light {
 public:
  // Port 0 has the system pick a free port, which the script reports in a line such as "port
  // 40123". The -u option turns off Python's output buffering, so each line arrives as soon as it
  // is printed. The constructor returns once the port is known, since name() depends on it.
  explicit Light(bool silent = false) {
    process_.setProgram("python3");
    QStringList arguments{"-u", OBLANTO_SOURCE_DIR "/scripts/fake-light", "--port", "0"};
    if (silent) arguments << "--silent";
    process_.setArguments(arguments);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
      // One signal can bring several lines or a part of one. A line without its end stays in the
      // process's buffer until the rest arrives.
      while (process_.canReadLine()) {
        const std::string line = process_.readLine().trimmed().toStdString();
        if (line.rfind("port ", 0) == 0) port_ = std::stoi(line.substr(5));
        else lines_.push_back(line);
      }
    });
    // Started after the handler is connected, so the port line is not missed. The handler runs
    // inside the event loop that spinUntil turns.
    process_.start();
    EXPECT_TRUE(testing::spinUntil([this] { return port_ != 0; }, 30000)) << "the light did not start";
  }
  // The process is ended here while port_ and lines_ still exist: both are destroyed before
  // process_, and its output handler writes to them.
  ~Light() {
    process_.kill();
    process_.waitForFinished(10000);
  }
  std::string name() const { return "127.0.0.1:" + std::to_string(port_); }
  const std::vector<std::string>& lines() const { return lines_; }
  // Waits for at least n lines. A test that needs an exact number compares the lines themselves
  // afterwards.
  bool waitForLines(std::size_t n) {
    return testing::spinUntil([&] { return lines_.size() >= n; }, 30000);
  }

 private:
  QProcess process_;
  int port_ = 0;
  std::vector<std::string> lines_;
};

using testing::lightAction;

// The name is the light's host and port, as Light::name() gives it.
EventAction homekit(const std::string& name) { return lightAction("homekit", "deviceAction", {{"name", name}}); }

class ScreenScanner : public testing::ComponentFixture {
 protected:
  // The coloured window must be on the screen before the first cycle, because the scanner averages
  // a real screenshot and not the window's own content.
  ScreenScanner() {
    window_.setGeometry(QGuiApplication::primaryScreen()->geometry());
    window_.show();
    EXPECT_TRUE(testing::spinUntil([this] { return window_.isExposed(); }, 20000)) << "no window on the screen";
    // The condition is never true, so this only runs the event loop for 300 ms.
    testing::spinUntil([] { return false; }, 300);  // drawn
    services().screenshots = &screens_;
    // reports_ is touched only under mutex_, here and in reports(), so a report from another
    // thread cannot collide with a test that reads them.
    setCloudLogHandler([this](CloudLogReport report) {
      std::lock_guard lock(mutex_);
      reports_.push_back(std::move(report));
    });
  }
  // The handler captures this fixture and the service points at its screens_, so both are taken
  // back before the members go.
  ~ScreenScanner() override {
    setCloudLogHandler(nullptr);
    services().screenshots = nullptr;
  }

  // The area is 0.3 of the screen wide. From x = 0.1 it reaches to 0.4 and stays in the red half;
  // from x = 0.6 it reaches to 0.9 and stays in the blue one. Without an interval the content
  // leaves the scan interval unset.
  std::shared_ptr<ScreenScannerViewModel> scanner(std::vector<EventAction> actions, float x = 0.1f,
                                                  std::optional<float> interval = std::nullopt) {
    auto c = testing::element("scanner", ComponentType::screenscanner);
    c->params->position = {"relative", x, 0.1f, 0, 0.3f, 0.8f};
    c->data->setScaninterval(interval);
    EventListener listener;
    listener.event = EventListener::EventType::scancolor;
    listener.actions.action = std::move(actions);
    // The same listener goes into the list and, as a copy, into the scancolor entry.
    EventListeners listeners;
    listeners.listener.push_back(listener);
    listeners.scancolor = std::make_shared<EventListenerItem>(listener);
    c->setEventListeners(std::move(listeners));
    auto made = std::shared_ptr<ComponentViewModel>(factory_.make(c, testing::refOf(*c), *control_, nullptr));
    auto m = std::dynamic_pointer_cast<ScreenScannerViewModel>(made);
    EXPECT_NE(m, nullptr) << "the factory makes no scanner for \"screenscanner\"";
    // A light that never answers ends its request after 1.5 s, well within the 30 s that
    // cycleEnded() allows.
    m->setRequestTimeout(1500ms);
    return m;
  }
  // Lets the cycle that is due run, and waits until all its requests ended.
  static bool cycleEnded(ScreenScannerViewModel& m) {
    return testing::spinUntil([&m] { return !m.sending(); }, 30000);
  }
  // Runs what is due without moving the manual clock. This fits the first cycle after a start and
  // any cycle that has no wait before it.
  bool runCycle(ScreenScannerViewModel& m) {
    timers_.runDue();
    return cycleEnded(m);
  }
  // Moves the manual clock by one second, which makes the next cycle due at the default interval.
  bool nextSecond(ScreenScannerViewModel& m) {
    seconds(1);
    return cycleEnded(m);
  }
  // Gives an unwanted request half a second of real time to arrive, so that a check for "nothing
  // more" can fail.
  void settle() {
    testing::spinUntil([] { return false; }, 500);
  }
  std::vector<CloudLogReport> reports() {
    std::lock_guard lock(mutex_);
    return reports_;
  }

  RedAndBlue window_;
  HBScreenshotHelper screens_;
  testing::LogLines log_;
  std::mutex mutex_;
  std::vector<CloudLogReport> reports_;
};

TEST_F(ScreenScanner, RedUnderTheScannerLightsRedEverySecondUntilPausedOrStopped) {
  Light light;
  auto m = scanner({homekit(light.name())});
  // The content names no interval, so this is the default of one second.
  EXPECT_FLOAT_EQ(m->scanIntervall(), 1.0f);
  m->resume();
  ASSERT_TRUE(runCycle(*m));
  ASSERT_TRUE(light.waitForLines(1));
  for (int second = 1; second <= 3; ++second) ASSERT_TRUE(nextSecond(*m)) << second;
  // One cycle at the start and one for each of the three seconds make four requests.
  ASSERT_TRUE(light.waitForLines(4));
  settle();
  EXPECT_EQ(light.lines(), std::vector<std::string>(4, kRed));
  EXPECT_EQ(log_.count("made webservice call: http://" + light.name() + "/color/0?turn=on&blue=0.0&red=255.0"), 4);

  // A pause ends the cycles and darkens the light.
  m->pause(false);
  // No cycle has run since the fourth line, so the fifth is sent by the pause itself.
  ASSERT_TRUE(light.waitForLines(5));
  EXPECT_EQ(light.lines().back(), kDark);
  seconds(3);
  settle();
  EXPECT_EQ(light.lines().size(), 5u);
  EXPECT_FALSE(m->scanning());

  // Resumed twice: one scan runs on. Stopped: nothing more, and the light keeps its colour.
  m->resume();
  m->resume();
  // If each resume had started a scan of its own, these two cycles would send four lines. The
  // expected total is 5 + 2 = 7.
  ASSERT_TRUE(runCycle(*m));
  ASSERT_TRUE(nextSecond(*m));
  ASSERT_TRUE(light.waitForLines(7));
  m->stop();
  EXPECT_FALSE(m->scanning());
  seconds(5);
  settle();
  // No dark line follows the last red: stop() sends nothing, unlike pause().
  EXPECT_EQ(light.lines(), (std::vector<std::string>{kRed, kRed, kRed, kRed, kDark, kRed, kRed}));
  EXPECT_TRUE(reports().empty());
}

TEST_F(ScreenScanner, TheRectangleChoosesTheColourAndTheEndOfTheModelEndsTheScanning) {
  Light light;
  {
    auto m = scanner({homekit(light.name())}, 0.6f, 2.0f);
    // viewAppeared() starts the scanning just as resume() does in the other tests.
    m->viewAppeared();
    ASSERT_TRUE(runCycle(*m));
    ASSERT_TRUE(light.waitForLines(1));
    EXPECT_EQ(light.lines().front(), kBlue);
    // The interval of the content: nothing after one second, the next cycle after two.
    seconds(1);
    settle();
    EXPECT_EQ(light.lines().size(), 1u);
    ASSERT_TRUE(nextSecond(*m));
    ASSERT_TRUE(light.waitForLines(2));
  }
  // The model went with the block above. Any timer it left behind would fire within these five
  // seconds and add a third line.
  seconds(5);
  settle();
  EXPECT_EQ(light.lines(), (std::vector<std::string>{kBlue, kBlue}));
}

TEST_F(ScreenScanner, EachActionInTurnABadOneSkipsOnlyItselfASilentLightTimesOut) {
  Light light;
  Light silent(true);
  const std::string base = "http://" + light.name();
  // Of these eight actions three reach a light: the homekit one for the silent light and the two
  // webservice calls to /set and /raw. The others have a port out of range, an unknown action, no
  // name, a name with a path, or an unknown type, and each must leave the actions after it
  // untouched.
  auto m = scanner({
      lightAction("webservice", "get", {{"url", "http://127.0.0.1:99999/bad?r={{red}}"}}),  // no such port
      homekit(silent.name()),
      lightAction("webservice", "get", {{"url", base + "/set?r={{red}}&g={{green}}&b={{blue}}&a={{alpha}}"}}),
      lightAction("homekit", "other", {{"name", light.name()}}),
      lightAction("homekit", "deviceAction", {{"url", base}}),
      lightAction("homekit", "deviceAction", {{"name", light.name() + "/x?"}}),
      lightAction("webservice", "get", {{"url", base + "/raw?r={{red"}}),
      lightAction("tcp", "send", {{"name", light.name()}}),
  });
  m->resume();
  ASSERT_TRUE(runCycle(*m));
  ASSERT_TRUE(light.waitForLines(2));
  // The silent light did receive its request. It just never answered, so the cycle went on to the
  // later actions after the timeout.
  EXPECT_EQ(silent.lines(), std::vector<std::string>{kRed});
  EXPECT_EQ(light.lines().at(0), "GET /set?r=255.0&g=0.0&b=0.0&a=100.0");
  // "{{red" has no closing braces and is therefore not replaced by a value. The check leaves open
  // how the braces are encoded in the request.
  EXPECT_EQ(light.lines().at(1).rfind("GET /raw?r=", 0), 0u) << light.lines().at(1);
  EXPECT_NE(light.lines().at(1).find("red"), std::string::npos) << light.lines().at(1);

  // One notice for the light that never answered, none for the rest.
  const auto notices = reports();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].message.rfind("http://" + silent.name() + "/color/0?turn=on&blue=0.0&red=255.0", 0), 0u);
  EXPECT_NE(notices[0].message.find(" Webservice error: "), std::string::npos) << notices[0].message;
  EXPECT_EQ(notices[0].level, LogLevel::notice);
  EXPECT_FALSE(notices[0].componentName.has_value());
  EXPECT_FALSE(notices[0].ignoreAtStart);
  EXPECT_FALSE(notices[0].ignoreWhileSleeping);

  // The next cycle goes the same way; the refusals were logged once.
  ASSERT_TRUE(nextSecond(*m));
  ASSERT_TRUE(light.waitForLines(4));
  EXPECT_EQ(silent.lines().size(), 2u);
  // A timeout is reported in each cycle, so two cycles give two notices, whereas a refused address
  // is logged once for both.
  EXPECT_EQ(reports().size(), 2u);
  EXPECT_EQ(log_.count("not a valid URL: http://127.0.0.1:99999/bad?r=255.0"), 1);
  EXPECT_EQ(log_.count("is not a host name or address with an optional port"), 1);
  m->stop();
}

TEST_F(ScreenScanner, WithoutAPictureOrAListenerNothingIsSent) {
  Light light;
  auto quiet = scanner({});
  // Without actions the cycle still runs and ends, and the scan goes on.
  quiet->resume();
  ASSERT_TRUE(runCycle(*quiet));
  auto blind = scanner({homekit(light.name())});
  // Taken away before the scan starts, so neither of the two cycles gets a picture to average.
  services().screenshots = nullptr;
  blind->resume();
  ASSERT_TRUE(runCycle(*blind));
  ASSERT_TRUE(nextSecond(*blind));
  settle();
  EXPECT_TRUE(light.lines().empty());
  EXPECT_TRUE(quiet->scanning());
  EXPECT_TRUE(blind->scanning());
}

TEST_F(ScreenScanner, NoWaitWithoutAnIntervalOrAfterACycleLongerThanIt) {
  Light light;
  {
    // Interval 0: the next cycle follows in the next turn, with no time gone.
    auto m = scanner({homekit(light.name())}, 0.1f, 0.0f);
    m->resume();
    // runCycle() leaves the manual clock alone, so three cycles can only run if no wait lies
    // between them.
    for (int turn = 1; turn <= 3; ++turn) ASSERT_TRUE(runCycle(*m)) << turn;
    ASSERT_TRUE(light.waitForLines(3));
    m->stop();
  }
  // A cycle that takes 3 s of a 1 s interval: the next starts at once.
  Light slow(true);
  // The actions run in turn, so the answering light gets its line only after the request to the
  // slow one has ended.
  auto m = scanner({homekit(slow.name()), homekit(light.name())});
  m->resume();
  timers_.runDue();
  ASSERT_TRUE(slow.waitForLines(1));
  // The manual clock jumps while the request is out, which makes the cycle last 3 s by that clock.
  // The request itself times out in real time.
  timers_.manualClock().advance(3s);
  ASSERT_TRUE(cycleEnded(*m));
  // Three lines came from the first model, so the fourth belongs to this cycle.
  ASSERT_TRUE(light.waitForLines(4));
  // Runs without moving the clock: the interval was already used up when the cycle ended.
  ASSERT_TRUE(runCycle(*m));
  ASSERT_TRUE(slow.waitForLines(2));
  m->stop();
}

TEST_F(ScreenScanner, AModelThatEndsWithARequestOutEndsItQuietly) {
  Light silent(true);
  auto m = scanner({homekit(silent.name())});
  // The scan was never started, yet the pause still sends the dark request. It is the one left
  // open below.
  m->pause(false);
  ASSERT_TRUE(silent.waitForLines(1));
  EXPECT_EQ(silent.lines().front(), kDark);
  // The model goes while the light still holds its request. That must not count as a failed call,
  // so no notice may follow.
  m.reset();
  settle();
  EXPECT_TRUE(reports().empty());
}

TEST_F(ScreenScanner, TheViewStartsTheScanningOnceItIsDrawn) {
  Light light;
  // Declared before the view, which gets only a plain pointer to the model, so the model outlives
  // it.
  auto m = scanner({homekit(light.name())});
  QQmlEngine engine;
  QQmlComponent component(
      &engine,
      QUrl::fromLocalFile(QStringLiteral(OBLANTO_SOURCE_DIR "/qml/widgets/scanner/ScreenScannerComponentView.qml")));
  ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
  QQuickWindow window;
  window.resize(200, 100);
  std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem*>(
      component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(m.get())}, {"shown", false}})));
  ASSERT_NE(view, nullptr);
  view->setParentItem(window.contentItem());
  window.show();
  ASSERT_TRUE(testing::spinUntil([&] { return window.isExposed(); }, 20000));
  testing::spinUntil([] { return false; }, 300);
  // The window is exposed and has had time for frames, but a view with shown = false must not
  // start the scan.
  EXPECT_FALSE(m->scanning());
  view->setProperty("shown", true);
  ASSERT_TRUE(testing::spinUntil([&] { return m->scanning(); }, 20000)) << "no scanning after the next frame";
  // The view only starts the scan. The cycle itself still waits for the fixture's manual timers.
  ASSERT_TRUE(runCycle(*m));
  ASSERT_TRUE(light.waitForLines(1));
  EXPECT_EQ(light.lines().front(), kRed);
  m->stop();
}

}  // namespace
}  // namespace oblanto
