// Slide changes of the default content on the player's own views: frames dropped over many
// changes with their transitions, and the resident memory before and after many more changes.
// The slide timers run on a manual clock that the benchmark moves on, so a change comes exactly
// when it is asked for; the views animate in real time. Needs a display or runs offscreen.
//
//   slide_change_bench [changes with transitions, 1000] [seconds per change, 1.1] [changes for memory, 10000]
// The memory part alone, on the player's heap as the player sets it up (glibc's allocator bounded
// to two arenas, freed pages given back every 30 s by the same trimmer):
//   tests/support/with-xvfb build/release/bench/slide_change_bench 0 1.1 10000
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/volume/volume_state.h"
#include "factory/default_component_factory.h"
#include "platform/heap_arenas.h"
#include "playback/main_play_control.h"
#include "playback/model/group_play_node.h"
#include "playback/playback_timers.h"

Q_IMPORT_QML_PLUGIN(Oblanto_ComponentsPlugin)

namespace {

using namespace oblanto;

double residentMiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The slide clock starts at 22:00:01 today, local time, just after the default content's evening
// programme (18:00 to 22:00, two slides): every run plays the main programme from its first
// change, whatever the hour it is started at, and a warm-up covers what the readings measure.
TimePoint slideClockStart() {
  const QDateTime start(QDate::currentDate(), QTime(22, 0, 1));
  return std::chrono::system_clock::from_time_t(static_cast<std::time_t>(start.toSecsSinceEpoch()));
}

class Bench {
 public:
  explicit Bench(const std::filesystem::path& content) : timers_(slideClockStart()) {
    PlaybackEnvironment env;
    env.timers = &timers_;
    env.factory = &factory_;
    env.volumeState = &volume_;
    env.contentDirectory = [content] { return content; };
    env.loadGroup = loadGroupPlayNode;
    env.serialNumber = [] { return std::string("BENCHSERIAL01"); };
    control_ = std::make_unique<MainPlayControl>(env);
    QObject::connect(&control_->current().observableMainSlide(), &SlideState::modelChanged,
                     [this](SlideViewModel*, SlideViewModel*) { ++changes_; });
    // The views' modules are compiled into the benchmark, under qrc:/.
    view_.engine()->addImportPath(QStringLiteral("qrc:/"));
    view_.setResizeMode(QQuickView::SizeRootObjectToView);
    view_.setColor(Qt::black);
    view_.setInitialProperties({{"playback", QVariant::fromValue<QObject*>(&control_->current())}});
    view_.setSource(QUrl(QStringLiteral("qrc:/Oblanto/PlaybackViews/PlayerProgram.qml")));
    for (const auto& e : view_.errors()) std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
    view_.resize(1920, 1080);
    keepDrawing();
    QObject::connect(&view_, &QQuickWindow::frameSwapped, [this] { frames_.push_back(clock_.nsecsElapsed()); });
    clock_.start();
    view_.show();
    control_->start();
    timers_.runDue();
    spin(1.0);
  }

  bool ok() const { return view_.status() == QQuickView::Ready; }
  std::size_t changes() const { return changes_; }
  // The slide clock's time of day, as the readings name it.
  std::string clockTime() const {
    return QDateTime::fromSecsSinceEpoch(std::chrono::system_clock::to_time_t(timers_.now()))
        .toString(QStringLiteral("ddd HH:mm"))
        .toStdString();
  }

  // Moves the slide clock on to the next slide change. A slide that ends with its film, not on
  // a timer, is given real time to end (a minute at most, or `filmSeconds`, after which the next
  // slide is asked for as a viewer's "next" would); false when no change came.
  bool nextSlide(double filmSeconds = 60) {
    const std::size_t before = changes_;
    QElapsedTimer waited;
    waited.start();
    bool asked = false;
    while (changes_ == before && waited.elapsed() < 60000) {
      if (waited.elapsed() >= filmSeconds * 1000) {
        const SlideViewModel* shown = control_->current().observableMainSlide().model();
        if (!asked && shown != nullptr) control_->playNextSlide(shown->slide(), PlaylistLevel::program, false, true);
        asked = true;
        spin(0.02);
        continue;
      }
      auto next = timers_.nextFireTime();
      if (next && *next <= timers_.now() + std::chrono::seconds(1)) {
        timers_.advanceTo(*next);
        QCoreApplication::processEvents();  // a change may be posted, not made at once
        // A timer that changed nothing yet (a component's delay, the next slide's preparation):
        // the views get some of the real time a player has between it and the change.
        if (changes_ == before && restAfterTimer_ > 0) spin(restAfterTimer_);
        continue;
      }
      // Nothing due within a second: let the views run; then move on to the next timer.
      spin(0.02);
      if (changes_ == before && next) timers_.advanceTo(*next);
    }
    return changes_ != before;
  }
  // Lets the views run for a while in real time.
  void spin(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(static_cast<long long>(seconds * 1000)), &loop, &QEventLoop::quit);
    loop.exec();
  }
  void clearFrames() { frames_.clear(); }
  const PlayNode* shownSlide() const {
    const SlideViewModel* shown = control_->current().observableMainSlide().model();
    return shown != nullptr ? shown->slide() : nullptr;
  }
  void setRestAfterTimer(double seconds) { restAfterTimer_ = seconds; }
  const std::vector<qint64>& frames() const { return frames_; }

 private:
  // A one-point item turning every frame keeps the window drawing, so that a gap between two
  // frames is a frame the window could not make in time, not a moment with nothing new to draw.
  void keepDrawing() {
    QQmlComponent component(view_.engine());
    component.setData(QByteArrayLiteral("import QtQuick\nRectangle { width: 1; height: 1; color: \"black\"; z: 1e6; "
                                        "RotationAnimation on rotation { from: 0; to: 360; duration: 1000; "
                                        "loops: Animation.Infinite } }"),
                      QUrl());
    heartbeat_.reset(qobject_cast<QQuickItem*>(component.create(view_.rootContext())));
    if (heartbeat_ && view_.rootObject()) heartbeat_->setParentItem(view_.rootObject());
    for (const auto& e : component.errors()) std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
  }

  VolumeState volume_;
  ManualPlaybackTimers timers_;
  DefaultComponentFactory factory_;
  std::unique_ptr<MainPlayControl> control_;
  QQuickView view_;
  std::unique_ptr<QQuickItem> heartbeat_;
  QElapsedTimer clock_;
  std::vector<qint64> frames_;
  std::size_t changes_ = 0;
  double restAfterTimer_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  boundHeapArenas();  // as the player does, before any thread
  const HeapTrimmer heapTrimmer;
  if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each number as soon as it is known
  const QStringList args = app.arguments();
  const int changes = args.size() > 1 ? args[1].toInt() : 1000;
  const double period = args.size() > 2 ? args[2].toDouble() : 1.1;
  const int memoryChanges = args.size() > 3 ? args[3].toInt() : 10000;

  QTemporaryDir home;
  qputenv("OBLANTO_HOME", home.path().toUtf8());
  Bench bench(std::filesystem::path(OBLANTO_DEFAULT_CONTENT_DIR));
  if (!bench.ok()) return 1;

  // Frames dropped: a gap between two frames longer than one frame at 60 Hz counts the frames
  // that would have fitted in it.
  constexpr double kFrameMs = 1000.0 / 60.0;
  bench.setRestAfterTimer(0.5);
  bench.clearFrames();
  const std::size_t seenBefore = bench.changes();
  for (int i = 0; i < changes; ++i) {
    if (!bench.nextSlide()) std::fprintf(stderr, "slide change %d did not come within a minute\n", i + 1);
    bench.spin(period);
  }
  const auto& f = bench.frames();
  long dropped = 0, longGaps = 0;
  double worst = 0;
  for (std::size_t i = 1; i < f.size(); ++i) {
    const double gap = static_cast<double>(f[i] - f[i - 1]) / 1e6;
    worst = std::max(worst, gap);
    if (gap > 1.5 * kFrameMs) {
      ++longGaps;
      dropped += std::lround(gap / kFrameMs) - 1;
    }
  }
  const double span = f.size() > 1 ? static_cast<double>(f.back() - f.front()) / 1e9 : 0;
  std::printf("slide changes with transitions: %d asked for every %.2f s, %zu made\n", changes, period,
              bench.changes() - seenBefore);
  std::printf("frames: %zu in %.1f s (%.1f per second), dropped %ld in %ld gaps, longest gap %.1f ms\n", f.size(), span,
              span > 0 ? static_cast<double>(f.size()) / span : 0.0, dropped, longGaps, worst);

  // Memory: the same changes as fast as the views take them, the film's slide cut after a second
  // of its film. The first 100 are the warm-up (every slide of the default content and its film
  // made several times, caches filled); growth is counted from there. Resident memory as the
  // player holds it (what a screen running for months pays) and, to tell live data from what the
  // allocator keeps, after it gives back every freed page at once, with the bytes allocated. Each
  // reading is taken on the slide the warm-up's was taken on, so the slides before it are alike: the default content's
  // evening programme holds far less than its main one, and a reading in one against the other
  // would show growth or shrinking that is only the schedule.
  struct Resident {
    double held, trimmed, allocated;
  };
  auto settled = [&] {
    bench.spin(3.0);  // let the last transitions end and deleted views go
    const double held = residentMiB();
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    const double allocated = static_cast<double>(info.uordblks + info.hblkhd);
    return Resident{held, residentMiB(), allocated / (1024.0 * 1024.0)};
  };
  auto growth = [](double now, double then) { return then > 0 ? (now - then) / then * 100.0 : 0.0; };
  bench.setRestAfterTimer(0);
  const int warmUp = std::min(100, memoryChanges);
  const Resident start = settled();
  const std::size_t seen = bench.changes();
  Resident warm = start;
  const PlayNode* warmSlide = nullptr;
  auto change = [&] {
    bench.nextSlide(1.0);  // a schedule of 1-s slides, the film among them
    bench.spin(0.01);
  };
  for (int i = 1; i <= memoryChanges; ++i) {
    change();
    if (i == warmUp) {
      warmSlide = bench.shownSlide();
      warm = settled();
      std::printf("resident memory: %.1f MiB at the start (%.1f trimmed, %.1f allocated), %.1f MiB after the warm-up "
                  "of %zu slide changes (%.1f trimmed, %.1f allocated); %d heap arenas\n",
                  start.held, start.trimmed, start.allocated, warm.held, bench.changes() - seen, warm.trimmed,
                  warm.allocated, heapArenaCount());
    } else if (i == memoryChanges || i % 1000 == 0) {
      // A main-programme day loop is a few dozen changes; the evening programme lasts four hours
      // of slide clock.
      for (int extra = 0; warmSlide != nullptr && bench.shownSlide() != warmSlide && extra < 3000; ++extra) change();
      const Resident now = settled();
      std::printf("resident memory after %zu slide changes (slide clock %s): %.1f MiB, %+.1f %% since the warm-up "
                  "(target < 5 %%); trimmed %.1f MiB, %+.1f %%; allocated %.1f MiB, %+.1f %%; %d heap arenas\n",
                  bench.changes() - seen, bench.clockTime().c_str(), now.held, growth(now.held, warm.held), now.trimmed,
                  growth(now.trimmed, warm.trimmed), now.allocated, growth(now.allocated, warm.allocated),
                  heapArenaCount());
    }
  }
  return 0;
}
