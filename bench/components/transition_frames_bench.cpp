// Slide changes as a viewer sees them, against a minimal Qt Quick program doing the same
// cross-fade (the qml runtime), in the same display and run:
//  1. the reference: the qml runtime cross-fades two 1920 x 1080 pictures in 1 s, every 4 s;
//  2. the player: the same two pictures as the two slides of a content group, each fading in
//     over the other in 1 s, every 4 s, on the player's own views and real timers (1 and 2 in
//     turns, a few rounds);
//  3. the player on the default content: every transition of its day loop, in real time.
// Per transition: the frames dropped (a gap between two frames longer than 1.5 frames at 60 Hz
// counts the frames that would have fitted in it), judged against the reference's plus one (the
// reference often drops none, and a ratio to none says nothing), and the longest gap, set against
// the reference's; the longest stall of the player's main thread and how much of it that thread spent
// working (the rest it waited for the renderer); then whether a frame of the player's cross-fade
// showed black. Every window keeps drawing (a one-point item turning), so a gap is a frame that
// came late, not a rest.
//
// The three take turns round by round, and every figure is set against its own round's reference;
// the summary gives min / median / max over the rounds, the load average, and says when the
// machine was too loaded to judge: a round of the reference beyond its rounds' median by half, or
// a reference that drops frames itself (on a machine with room the minimal program drops none, so
// a player's figures against a reference that drops some are set against a weakened one).
//
//   transition_frames_bench [cross-fades per round, 10] [default content changes per round, 8] [rounds, 3]
#include <QColor>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "core/volume/volume_state.h"
#include "factory/default_component_factory.h"
#include "machine_load.h"
#include "playback/main_play_control.h"
#include "playback/model/group_play_node.h"
#include "playback/playback_timers.h"
#include "playback/schedule_test_support.h"
#include "support/default_content_stage.h"

Q_IMPORT_QML_PLUGIN(Oblanto_ComponentsPlugin)

namespace {

using namespace oblanto;
using namespace std::chrono_literals;

constexpr double kFrameMs = 1000.0 / 60.0;
constexpr int kFadeMs = 1000;
constexpr int kPeriodMs = 4000;
// What a transition's frames are: from the change to a little after its 1 s.
constexpr double kWindowMs = 1200;

void run(std::chrono::milliseconds span) {
  QEventLoop loop;
  QTimer::singleShot(span, &loop, &QEventLoop::quit);
  loop.exec();
}

struct TransitionFrames {
  long dropped = 0;
  double longestGapMs = 0;
};

// The frames of [start, start + window): the first one counts from `start`.
TransitionFrames framesOf(const std::vector<double>& frames, double start, double window = kWindowMs) {
  TransitionFrames t;
  double last = start;
  for (double f : frames) {
    if (f <= start) continue;
    if (f > start + window) break;
    const double gap = f - last;
    t.longestGapMs = std::max(t.longestGapMs, gap);
    if (gap > 1.5 * kFrameMs) t.dropped += std::lround(gap / kFrameMs) - 1;
    last = f;
  }
  return t;
}

// How long the main thread was kept from its event loop, by a 2 ms timer's ticks: its own work at
// the change (making views, decoding) or its wait for the render thread to take the frame's scene
// (the threaded render loop syncs every frame), so a stall about as long as the frame gap is a
// frame the renderer took long to draw. Each tick also reads the main thread's own processor
// time, which tells the two apart: a stall the main thread spent working, or one it spent waiting.
struct Stall {
  double ms = 0;
  // The main thread's processor time within it.
  double busyMs = 0;
};

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

class StallProbe {
 public:
  explicit StallProbe(const QElapsedTimer& clock) : clock_(clock) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(2);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      ticks_.push_back({static_cast<double>(clock_.nsecsElapsed()) / 1e6, threadCpuMs()});
    });
    timer_.start();
  }
  Stall longestStall(double from, double to) const {
    Stall worst;
    const Tick* last = nullptr;
    for (const Tick& t : ticks_) {
      if (t.at <= from) {
        last = &t;
        continue;
      }
      if (t.at > to) break;
      const double since = last != nullptr ? std::max(from, last->at) : from;
      if (t.at - since > worst.ms)
        worst = {t.at - since, last != nullptr ? std::min(t.at - since, t.cpuMs - last->cpuMs) : 0};
      last = &t;
    }
    return worst;
  }
  // The main thread's processor time from the first tick after `from` to the last before `to`.
  double busyBetween(double from, double to) const {
    const Tick* first = nullptr;
    const Tick* last = nullptr;
    for (const Tick& t : ticks_) {
      if (t.at <= from) continue;
      if (t.at > to) break;
      if (first == nullptr) first = &t;
      last = &t;
    }
    return first != nullptr ? last->cpuMs - first->cpuMs : 0;
  }

 private:
  struct Tick {
    double at;
    double cpuMs;
  };
  const QElapsedTimer& clock_;
  QTimer timer_;
  std::vector<Tick> ticks_;
};

// Processor seconds used so far by this process, every thread.
double cpuSeconds() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(use.ru_utime) + seconds(use.ru_stime);
}

double medianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// min / median / max
std::string shown(std::vector<double> v) {
  if (v.empty()) return "-";
  std::sort(v.begin(), v.end());
  char text[80];
  std::snprintf(text, sizeof text, "%.2f / %.2f / %.2f", v.front(), v[v.size() / 2], v.back());
  return text;
}

// Frames a reference round may drop per transition and still count as one with room: about one
// frame in four changes.
constexpr double kReferenceDroppedAtMost = 0.25;

// A reference round beyond half again its rounds' median: the machine set that round's figures.
bool beyondItsMedian(const std::vector<double>& rounds) {
  const double m = medianOf(rounds);
  return std::any_of(rounds.begin(), rounds.end(), [m](double v) { return v > 1.5 * m && v - m >= 1; });
}

// The transitions of several runs together.
struct Summary {
  long dropped = 0;
  int transitions = 0;
  double longestGapMs = 0;
  void add(const std::vector<double>& frames, const std::vector<double>& changes) {
    for (double c : changes) {
      const TransitionFrames t = framesOf(frames, c);
      dropped += t.dropped;
      longestGapMs = std::max(longestGapMs, t.longestGapMs);
    }
    transitions += static_cast<int>(changes.size());
  }
  double droppedPerTransition() const {
    return transitions > 0 ? static_cast<double>(dropped) / static_cast<double>(transitions) : 0;
  }
};

// A photo-like picture: a colour gradient under noise, so that it compresses like one.
void makePicture(const QString& file, QColor from, QColor to, quint32 seed) {
  QImage picture(1920, 1080, QImage::Format_RGB32);
  QPainter painter(&picture);
  QLinearGradient gradient(0, 0, 1920, 1080);
  gradient.setColorAt(0, from);
  gradient.setColorAt(1, to);
  painter.fillRect(picture.rect(), gradient);
  painter.end();
  QRandomGenerator random(seed);
  for (int y = 0; y < picture.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < picture.width(); ++x) {
      const int n = static_cast<int>(random.bounded(24)) - 12;
      const QRgb p = line[x];
      line[x] = qRgb(std::clamp(qRed(p) + n, 0, 255), std::clamp(qGreen(p) + n, 0, 255), std::clamp(qBlue(p) + n, 0, 255));
    }
  }
  picture.save(file, "JPG", 90);
}

// The minimal program: both pictures loaded once; at each change the hidden one comes on top and
// fades in over the other, which then hides under it. It prints its frame and change times (ms).
const char* kReferenceQml = R"(import QtQuick
import QtQuick.Window
Window {
    id: window
    width: 1920; height: 1080; visible: true; color: "black"
    property int changes: %1
    property var frames: []
    property var starts: []
    property Image shown: a
    property Image next: b
    onFrameSwapped: frames.push(Date.now())
    Image { id: a; anchors.fill: parent; source: "a.jpg"; sourceSize.width: 1920; sourceSize.height: 1080; asynchronous: true }
    Image { id: b; anchors.fill: parent; source: "b.jpg"; sourceSize.width: 1920; sourceSize.height: 1080; asynchronous: true; opacity: 0 }
    NumberAnimation { id: fade; property: "opacity"; from: 0; to: 1; duration: %2
        onFinished: { window.shown.opacity = 0; const t = window.shown; window.shown = window.next; window.next = t } }
    Rectangle { width: 1; height: 1; color: "black"; z: 10
        RotationAnimation on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite } }
    Timer {
        interval: %3; repeat: true
        running: a.status === Image.Ready && b.status === Image.Ready
        onTriggered: {
            if (window.starts.length === window.changes) {
                console.log("FRAMES " + JSON.stringify(window.frames))
                console.log("CHANGES " + JSON.stringify(window.starts))
                Qt.quit()
                return
            }
            window.next.z = window.shown.z + 1
            window.starts.push(Date.now())
            fade.target = window.next
            fade.start()
        }
    }
}
)";

// Processor seconds used so far by process `pid` (every thread); negative when it cannot be read.
double cpuSecondsOf(qint64 pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // After the command's name in brackets: state, then utime and stime are the 12th and 13th fields.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 1; i <= 13 && fields >> field; ++i)
    if (i >= 12) ticks += std::stod(field);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Processor time (ms) per frame drawn between two moments, from (time, processor seconds) samples
// in order and the frames' times: a renderer that keeps up draws more frames than one that falls
// behind, and so takes more time a second for the same scene.
double cpuPerFrame(const std::vector<std::pair<double, double>>& samples, const std::vector<double>& frames,
                   double from, double to) {
  const auto first = std::find_if(samples.begin(), samples.end(), [from](const auto& s) { return s.first >= from; });
  const auto last = std::find_if(samples.rbegin(), samples.rend(), [to](const auto& s) { return s.first <= to; });
  if (first == samples.end() || last == samples.rend() || last->first <= first->first) return 0;
  const auto drawn =
      std::count_if(frames.begin(), frames.end(), [&](double f) { return f > first->first && f <= last->first; });
  return drawn > 0 ? (last->second - first->second) * 1000.0 / static_cast<double>(drawn) : 0;
}

bool reference(const QString& folder, int changes, std::vector<double>& frames, std::vector<double>& starts,
               double& cpu) {
  const QString file = folder + "/crossfade.qml";
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly)) return false;
  out.write(QString::fromLatin1(kReferenceQml).arg(changes).arg(kFadeMs).arg(kPeriodMs).toUtf8());
  out.close();
  QProcess qml;
  qml.setProcessChannelMode(QProcess::MergedChannels);
  qml.start(QStringLiteral("/usr/lib/qt6/bin/qml"), {file});
  // Its processor time is read as it runs, on its own clock (Date.now()).
  std::vector<std::pair<double, double>> used;
  const qint64 pid = qml.processId();
  QElapsedTimer waited;
  waited.start();
  while (!qml.waitForFinished(50)) {
    if (waited.elapsed() > static_cast<qint64>(changes + 3) * kPeriodMs + 60000) {
      qml.kill();
      qml.waitForFinished();
      return false;
    }
    if (const double seconds = cpuSecondsOf(pid); seconds >= 0)
      used.emplace_back(static_cast<double>(QDateTime::currentMSecsSinceEpoch()), seconds);
  }
  auto numbers = [](const QByteArray& json) {
    std::vector<double> v;
    for (const auto& x : QJsonDocument::fromJson(json).array()) v.push_back(x.toDouble());
    return v;
  };
  for (const QByteArray& line : qml.readAll().split('\n')) {
    const int at = line.indexOf("FRAMES ");
    const int c = line.indexOf("CHANGES ");
    if (at >= 0) frames = numbers(line.mid(at + 7));
    if (c >= 0) starts = numbers(line.mid(c + 8));
  }
  // From the first change that counts to the last: the same periods as the player's.
  cpu = starts.size() > 2 ? cpuPerFrame(used, frames, starts[1], starts.back()) : 0;
  return !frames.empty() && !starts.empty();
}

// A content group of two slides, each one picture filling it, fading in over the other.
void writeGroup(const std::filesystem::path& group) {
  std::filesystem::create_directories(group / "slides");
  std::filesystem::create_directories(group / "media");
  const char* params =
      "<time durationtype=\"calculated\" childplayback=\"\" duration=\"0\" start=\"true\" delay=\"0\" loop=\"false\"/>"
      "<position type=\"relative\" x=\"0\" y=\"0\" z=\"0\" width=\"1\" height=\"1\"/>";
  auto write = [&](const std::string& file, const std::string& body) { std::ofstream(group / file) << body; };
  write("index.xml", std::string("<playlist id=\"crossfade\" version=\"1\"><params name=\"Cross-fade\">") + params +
                         "</params><subelements><import src=\"channel.xml\" shadowtag=\"\" xpath=\"/\"/></subelements></playlist>");
  write("channel.xml", std::string("<group id=\"cf-channel\" version=\"1\"><params name=\"Channel\">") + params +
                           "</params><subelements><import src=\"program.xml\" shadowtag=\"\" xpath=\"/\"/></subelements></group>");
  write("program.xml", std::string("<group id=\"cf-program\" version=\"1\"><params name=\"Program\">") + params +
                           "</params><settings><setting><resolution width=\"1920\" height=\"1080\"/></setting></settings>"
                           "<subelements><import src=\"timeline.xml\" shadowtag=\"\" xpath=\"/\"/></subelements></group>");
  write("timeline.xml",
        "<group id=\"cf-timeline\" version=\"1\"><params name=\"Main\"><time durationtype=\"calculated\" childplayback=\"\" "
        "duration=\"0\" start=\"true\" delay=\"0\" loop=\"true\" leading=\"true\"/><position type=\"relative\" x=\"0\" "
        "y=\"0\" z=\"0\" width=\"1\" height=\"1\"/></params><subelements>"
        "<import src=\"slides/a.xml\" shadowtag=\"\" xpath=\"/\"/><import src=\"slides/b.xml\" shadowtag=\"\" "
        "xpath=\"/\"/></subelements></group>");
  // The slide's time includes its 1 s in-transition: one change every 4 s.
  for (const std::string name : {"a", "b"}) {
    write("slides/" + name + ".xml",
          "<group id=\"" + name + "\" version=\"1\"><params name=\"" + name +
              "\"><time durationtype=\"calculated\" childplayback=\"\" duration=\"5\" start=\"true\" delay=\"0\" "
              "loop=\"false\" calculated=\"5\"/><position type=\"relative\" x=\"0\" y=\"0\" z=\"0\" width=\"1\" "
              "height=\"1\"/></params><transition><in type=\"fade\" easing=\"linear\" duration=\"1\"/><out type=\"fade\" "
              "easing=\"linear\" duration=\"1\"/></transition><subelements><content id=\"" + name +
              "-picture\"><params name=\"" + name + "-picture\">" + params + "</params><data type=\"image\" media_file=\"" +
              name + ".jpg\"/></content></subelements></group>");
  }
}

// The player's real timers, noting when the callback that runs now began: a change is made in a
// step of the slide clock, and its frames count from that step's start, as the reference's from
// its timer's tick (the views take the change up before the controller publishes it).
class StepTimers final : public PlaybackTimers {
 public:
  explicit StepTimers(const QElapsedTimer& clock) : clock_(clock) {}
  const Clock& clock() const override { return timers_.clock(); }
  Id start(std::chrono::milliseconds delay, std::function<void()> callback) override {
    return timers_.start(delay, [this, callback = std::move(callback)] {
      const double outer = stepBegan_;
      stepBegan_ = now();
      callback();
      stepBegan_ = outer;
    });
  }
  void cancel(Id id) override { timers_.cancel(id); }
  std::optional<TimePoint> fireTime(Id id) const override { return timers_.fireTime(id); }
  // When the step that runs now began; now, outside one.
  double stepBegan() const { return stepBegan_ >= 0 ? stepBegan_ : now(); }

 private:
  double now() const { return static_cast<double>(clock_.nsecsElapsed()) / 1e6; }
  const QElapsedTimer& clock_;
  QtPlaybackTimers timers_;
  double stepBegan_ = -1;
};

// The player's program view over the group, on real timers.
class PlayerCrossFade {
 public:
  explicit PlayerCrossFade(const std::filesystem::path& groups) {
    PlaybackEnvironment env;
    env.timers = &timers_;
    env.factory = &factory_;
    env.volumeState = &volume_;
    env.contentDirectory = [groups] { return groups; };
    env.loadGroup = loadGroupPlayNode;
    env.serialNumber = [] { return std::string("BENCHSERIAL01"); };
    control_ = std::make_unique<MainPlayControl>(env);
    clock_.start();
    changed_ = QObject::connect(&control_->current().observableMainSlide(), &SlideState::modelChanged,
                                [this](SlideViewModel*, SlideViewModel*) {
                                  changes_.push_back(timers_.stepBegan());
                                  takenUp_.push_back(now() - timers_.stepBegan());
                                  cpu_.emplace_back(timers_.stepBegan(), cpuSeconds());
                                });
    view_.engine()->addImportPath(QStringLiteral("qrc:/"));
    view_.setResizeMode(QQuickView::SizeRootObjectToView);
    view_.setColor(Qt::black);
    view_.setInitialProperties({{"playback", QVariant::fromValue<QObject*>(&control_->current())}});
    view_.setSource(QUrl(QStringLiteral("qrc:/Oblanto/PlaybackViews/PlayerProgram.qml")));
    for (const auto& e : view_.errors()) std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
    view_.resize(1920, 1080);
    QQmlComponent heartbeat(view_.engine());
    heartbeat.setData(QByteArrayLiteral("import QtQuick\nRectangle { width: 1; height: 1; color: \"black\"; z: 1e6; "
                                        "RotationAnimation on rotation { from: 0; to: 360; duration: 1000; "
                                        "loops: Animation.Infinite } }"),
                      QUrl());
    heartbeat_.reset(qobject_cast<QQuickItem*>(heartbeat.create(view_.rootContext())));
    if (heartbeat_ && view_.rootObject()) heartbeat_->setParentItem(view_.rootObject());
    swapped_ = QObject::connect(&view_, &QQuickWindow::frameSwapped, [this] { frames_.push_back(now()); });
    stalls_ = std::make_unique<StallProbe>(clock_);
    view_.show();
    control_->start();
  }
  const StallProbe& stalls() const { return *stalls_; }

  // The records go before the views and the controller, which still report as they go.
  ~PlayerCrossFade() {
    QObject::disconnect(changed_);
    QObject::disconnect(swapped_);
  }

  bool ok() const { return view_.status() == QQuickView::Ready; }
  double now() const { return static_cast<double>(clock_.nsecsElapsed()) / 1e6; }
  const std::vector<double>& frames() const { return frames_; }
  const std::vector<double>& changes() const { return changes_; }
  // From the start of each change until the controller published it.
  const std::vector<double>& takenUp() const { return takenUp_; }
  // The process's processor seconds at each change (stamped with its start; drawing included: the software
  // renderer's threads are this process's).
  const std::vector<std::pair<double, double>>& cpu() const { return cpu_; }
  QImage grab() { return view_.grabWindow(); }

 private:
  // Before the timers, which read it.
  QElapsedTimer clock_;
  StepTimers timers_{clock_};
  VolumeState volume_;
  DefaultComponentFactory factory_;
  std::unique_ptr<MainPlayControl> control_;
  QQuickView view_;
  std::unique_ptr<QQuickItem> heartbeat_;
  std::unique_ptr<StallProbe> stalls_;
  std::vector<double> frames_;
  std::vector<double> changes_;
  std::vector<double> takenUp_;
  std::vector<std::pair<double, double>> cpu_;
  QMetaObject::Connection changed_, swapped_;
};

// Every transition of the default content's day loop in real time, by its name.
struct NamedTransition {
  std::string name;
  TransitionFrames frames;
  Stall mainThreadStall;
  // The main thread's processor time over the transition.
  double mainThreadBusyMs = 0;
  // From the start of the change until the controller published it: the views took it up first.
  double takenUpMs = 0;
};

std::vector<NamedTransition> defaultContent(int changes) {
  // What the stage's signals write to outlives it.
  QElapsedTimer clock;
  clock.start();
  const auto origin = std::chrono::steady_clock::now();
  std::vector<double> frames;
  double published = 0;
  StallProbe stalls(clock);
  testing::DefaultContentStage stage(QSize(1920, 1080), testing::localTime("2026-12-16 10:00"), false);
  QObject::connect(&stage.view(), &QQuickWindow::frameSwapped,
                   [&] { frames.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6); });
  QQmlComponent heartbeat(stage.view().engine());
  heartbeat.setData(QByteArrayLiteral("import QtQuick\nRectangle { width: 1; height: 1; color: \"black\"; z: 1e6; "
                                      "RotationAnimation on rotation { from: 0; to: 360; duration: 1000; "
                                      "loops: Animation.Infinite } }"),
                    QUrl());
  std::unique_ptr<QQuickItem> beat(qobject_cast<QQuickItem*>(heartbeat.create(stage.view().rootContext())));
  if (beat && stage.view().rootObject()) beat->setParentItem(stage.view().rootObject());
  // The change is made inside the slide clock's step, and the views hear of it before this does.
  QObject::connect(&stage.control().current().observableMainSlide(), &SlideState::modelChanged,
                   [&](SlideViewModel*, SlideViewModel*) { published = static_cast<double>(clock.nsecsElapsed()) / 1e6; });
  stage.run(1500ms);
  std::vector<NamedTransition> out;
  for (int i = 0; i < changes; ++i) {
    const std::string from = stage.mainSlide();
    if (!stage.nextChange(60s)) break;
    // The frames count from the start of the step that made the change, as the reference's count
    // from its timer's tick, over the same window.
    const double start = std::chrono::duration<double, std::milli>(stage.changeBegan() - origin).count();
    // The slide clock goes with real time over the transition, as the player's timers do: what
    // the new slide starts a little after it came on (the making of the slide after it, a delayed
    // component) falls inside the transition's frames as in the player.
    for (auto last = std::chrono::steady_clock::now(), until = last + 1500ms; last < until;) {
      stage.run(10ms);
      const auto now = std::chrono::steady_clock::now();
      stage.timers().advance(now - last);
      last = now;
    }
    out.push_back({from + " -> " + stage.mainSlide(), framesOf(frames, start),
                   stalls.longestStall(start, start + kWindowMs), stalls.busyBetween(start, start + kWindowMs),
                   published - start});
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("DISPLAY")) {
    std::fprintf(stderr, "needs an X display: run it under tests/support/with-xvfb\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const QStringList args = app.arguments();
  const int fades = args.size() > 1 ? std::max(2, args[1].toInt()) : 10;
  const int contentChanges = args.size() > 2 ? std::max(1, args[2].toInt()) : 8;
  const int rounds = args.size() > 3 ? std::max(1, args[3].toInt()) : 3;

  QTemporaryDir work;
  QTemporaryDir home;
  qputenv("OBLANTO_HOME", home.path().toUtf8());
  const std::filesystem::path groups = std::filesystem::path(work.path().toStdString()) / "groups";
  writeGroup(groups / "crossfade");
  const QString media = QString::fromStdString((groups / "crossfade" / "media").string());
  makePicture(media + "/a.jpg", QColor(40, 90, 160), QColor(200, 170, 60), 7);
  makePicture(media + "/b.jpg", QColor(30, 120, 50), QColor(190, 60, 90), 11);

  // 1, 2 and 3 in turns, so that a machine whose load changes over the run weighs on all alike;
  // each round's figures are set against that round's reference.
  auto ratio = [](double a, double b) { return b > 0 ? a / b : (a > 0 ? INFINITY : 1.0); };
  // Frames dropped beyond the reference's: at most one more per transition is the target.
  auto beyond = [](double a, double b) { return a - b; };
  double mostBeyond = -INFINITY;
  std::vector<double> refDropped, refGap, fadeDropped, fadeGap, fadeStall, fadeBusy, contentDropped, contentGap;
  std::vector<double> fadeDroppedBeyond, fadeGapRatio, contentDroppedBeyond, contentGapRatio;
  // Processor time per frame drawn over the counted cross-fades and the rest between them (drawing
  // and the program itself), and how long the player took a cross-fade's change up.
  std::vector<double> refCpu, fadeCpu, fadeCpuRatio, fadeTakenUp;
  // Per transition of the default content, by name: its figures against its round's reference.
  std::map<std::string, std::vector<double>> namedDroppedBeyond, namedGapRatio, namedStall, namedBusy, namedWork,
      namedTakenUp;
  std::vector<std::string> names;
  double blackWorst = 0;
  double load = oblanto::bench::loadAverage();
  const auto timeBefore = oblanto::bench::processorTime();
  for (int round = 0; round < rounds; ++round) {
    std::vector<double> refFrames, refChanges;
    double referenceCpu = 0;
    const bool referenceRan = reference(media, fades + 1, refFrames, refChanges, referenceCpu);
    refCpu.push_back(referenceCpu);
    if (!referenceRan) {
      std::fprintf(stderr, "the qml runtime did not run the cross-fade (/usr/lib/qt6/bin/qml, package qml-qt6)\n");
      return 1;
    }
    // Its first change shows a picture for the first time: as the player's, it does not count.
    refChanges.erase(refChanges.begin());
    Summary ref;
    ref.add(refFrames, refChanges);
    refDropped.push_back(ref.droppedPerTransition());
    refGap.push_back(ref.longestGapMs);

    Summary player;
    Stall playerStall;
    {
      // The player's first change is its start, the second shows a picture for the first time.
      PlayerCrossFade fade(groups);
      if (!fade.ok()) return 1;
      QElapsedTimer waited;
      waited.start();
      while (fade.changes().size() < static_cast<std::size_t>(fades) + 2 && waited.elapsed() < (fades + 4) * kPeriodMs)
        run(100ms);
      run(1500ms);
      std::vector<double> changes(fade.changes().begin() + std::min<std::size_t>(2, fade.changes().size()),
                                  fade.changes().end());
      player.add(fade.frames(), changes);
      for (double c : changes) {
        const Stall stall = fade.stalls().longestStall(c, c + kWindowMs);
        if (stall.ms > playerStall.ms) playerStall = stall;
      }
      fadeTakenUp.insert(fadeTakenUp.end(), fade.takenUp().begin() + std::min<std::size_t>(2, fade.takenUp().size()),
                         fade.takenUp().end());
      fadeCpu.push_back(changes.size() > 1 ? cpuPerFrame(fade.cpu(), fade.frames(), changes.front(), changes.back())
                                           : 0);
      fadeCpuRatio.push_back(ratio(fadeCpu.back(), refCpu.back()));
      // Then one more change, grabbed through its fade: no point of the window goes black.
      if (round + 1 == rounds) {
        const std::size_t seen = fade.changes().size();
        waited.restart();
        while (fade.changes().size() == seen && waited.elapsed() < 2 * kPeriodMs) QCoreApplication::processEvents();
        for (int i = 0; i < 12; ++i) {
          blackWorst = std::max(blackWorst, testing::blackShare(fade.grab()));
          run(100ms);
        }
      }
    }
    fadeDropped.push_back(player.droppedPerTransition());
    fadeGap.push_back(player.longestGapMs);
    fadeStall.push_back(playerStall.ms);
    fadeBusy.push_back(playerStall.busyMs);
    fadeDroppedBeyond.push_back(beyond(player.droppedPerTransition(), ref.droppedPerTransition()));
    mostBeyond = std::max(mostBeyond, fadeDroppedBeyond.back());
    fadeGapRatio.push_back(ratio(player.longestGapMs, ref.longestGapMs));

    const auto transitions = defaultContent(contentChanges);
    if (transitions.empty()) {
      std::fprintf(stderr, "the default content showed no transition (its build folder, with the film, is made by "
                           "the target default_content)\n");
      return 1;
    }
    long dropped = 0;
    double worst = 0;
    for (const auto& t : transitions) {
      dropped += t.frames.dropped;
      worst = std::max(worst, t.frames.longestGapMs);
      if (!namedDroppedBeyond.contains(t.name)) names.push_back(t.name);
      namedDroppedBeyond[t.name].push_back(beyond(static_cast<double>(t.frames.dropped), ref.droppedPerTransition()));
      mostBeyond = std::max(mostBeyond, namedDroppedBeyond[t.name].back());
      namedGapRatio[t.name].push_back(ratio(t.frames.longestGapMs, ref.longestGapMs));
      namedStall[t.name].push_back(t.mainThreadStall.ms);
      namedBusy[t.name].push_back(t.mainThreadStall.busyMs);
      namedWork[t.name].push_back(t.mainThreadBusyMs);
      namedTakenUp[t.name].push_back(t.takenUpMs);
    }
    const double perTransition =
        transitions.empty() ? 0 : static_cast<double>(dropped) / static_cast<double>(transitions.size());
    contentDropped.push_back(perTransition);
    contentGap.push_back(worst);
    contentDroppedBeyond.push_back(beyond(perTransition, ref.droppedPerTransition()));
    contentGapRatio.push_back(ratio(worst, ref.longestGapMs));
    load = std::max(load, oblanto::bench::loadAverage());
    std::printf("round %d: qml runtime %.2f dropped per transition, longest gap %.1f ms; player's cross-fade %.2f, "
                "%.1f ms (stall %.1f ms, %.1f of it busy); default content %.2f, %.1f ms\n",
                round + 1, ref.droppedPerTransition(), ref.longestGapMs, player.droppedPerTransition(),
                player.longestGapMs, playerStall.ms, playerStall.busyMs, perTransition, worst);
  }

  std::printf("cross-fade of two 1920 x 1080 pictures, 1 s every 4 s, %d rounds (min / median / max):\n", rounds);
  std::printf("  qml runtime: frames dropped per transition %s, longest gap %s ms\n", shown(refDropped).c_str(),
              shown(refGap).c_str());
  std::printf("  player:      frames dropped per transition %s, longest gap %s ms, longest main-thread stall %s ms "
              "(the main thread busy in it %s ms)\n",
              shown(fadeDropped).c_str(), shown(fadeGap).c_str(), shown(fadeStall).c_str(), shown(fadeBusy).c_str());
  std::printf("  player against the qml runtime, round by round: frames dropped beyond its %s (target: <= 1), "
              "ratio of the longest gaps %s (target: <= 1.1)\n",
              shown(fadeDroppedBeyond).c_str(), shown(fadeGapRatio).c_str());
  std::printf("  player's change taken up in %s ms\n", shown(fadeTakenUp).c_str());
  std::printf("  processor time per frame drawn: qml runtime %s ms, player %s ms, ratio %s\n", shown(refCpu).c_str(),
              shown(fadeCpu).c_str(), shown(fadeCpuRatio).c_str());
  std::printf("  black frame during a cross-fade: %s (largest black share %.3f)\n", blackWorst > 0.02 ? "YES" : "no",
              blackWorst);
  std::printf("default content, per transition (1920 x 1080, real time), against the round's qml runtime (frames "
              "dropped beyond its, ratio of the longest gaps):\n");
  for (const auto& name : names)
    std::printf("  %-22s dropped %s, longest gap %s, longest main-thread stall %s ms (busy in it %s ms), main "
                "thread busy %s ms, taken up in %s ms\n",
                name.c_str(), shown(namedDroppedBeyond[name]).c_str(), shown(namedGapRatio[name]).c_str(),
                shown(namedStall[name]).c_str(), shown(namedBusy[name]).c_str(), shown(namedWork[name]).c_str(),
                shown(namedTakenUp[name]).c_str());
  std::printf("  all: frames dropped per transition %s, longest gap %s ms\n", shown(contentDropped).c_str(),
              shown(contentGap).c_str());
  std::printf("  default content against the qml runtime, round by round: frames dropped beyond its %s (target: "
              "<= 1), ratio of the longest gaps %s (target: <= 1.1)\n",
              shown(contentDroppedBeyond).c_str(), shown(contentGapRatio).c_str());
  std::printf("load average up to %.1f on %d processors; steal %.1f %% of the processors' time\n", load,
              static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)),
              oblanto::bench::stealPercent(timeBefore, oblanto::bench::processorTime()));
  const bool uneven = beyondItsMedian(refDropped) || beyondItsMedian(refGap);
  const double refDroppedMost = *std::max_element(refDropped.begin(), refDropped.end());
  const bool referenceDropped = refDroppedMost > kReferenceDroppedAtMost;
  const bool tooLoaded = uneven || referenceDropped;
  if (uneven) std::printf("TOO LOADED TO JUDGE: a round of the qml runtime went beyond its rounds' median by half\n");
  if (referenceDropped)
    std::printf("TOO LOADED TO JUDGE: the qml runtime's own cross-fade dropped up to %.2f frames per transition "
                "(at most %.2f on a machine with room), so the player is set against a weakened reference\n",
                refDroppedMost, kReferenceDroppedAtMost);
  const bool droppedMet = mostBeyond <= 1;
  std::printf("frames dropped per transition, at most the qml runtime's plus one: %s (the most beyond it %.2f)%s\n",
              droppedMet ? "met" : "MISSED", mostBeyond, tooLoaded ? ", not judged: the machine was too loaded" : "");
  return blackWorst > 0.02 || (!droppedMet && !tooLoaded) ? 1 : 0;
}
