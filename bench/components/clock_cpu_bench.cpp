// Shows a 1920 x 1080 slide with an analogue seconds clock for 60 s in the player's slide view, and
// the same slide without the clock, and prints the CPU time (user + system) of each, the frames
// each drew and the ratio, and how close to its whole second each tick showed. A ticking clock
// should draw about one frame a second and add little CPU to the idle slide. Needs an X display:
//   tests/support/with-xvfb build/release/bench/clock_cpu_bench
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "components/bench_display.h"
#include "factory/default_component_factory.h"
#include "playback/play_control.h"
#include "playback/slide_view_model.h"
#include "support/content_elements.h"
#include "support/element_slide.h"
#include "support/temp_dir.h"
#include "widgets/clock/clock_widget_view_model.h"

Q_IMPORT_QML_PLUGIN(Oblanto_ComponentsPlugin)

namespace oblanto {
namespace {

using bench::seconds;

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

using bench::runFor;

struct Run {
  double cpuSeconds = 0;
  long long frames = 0;
  long long ticks = 0;
  double latestTickMs = 0;  // the furthest a tick landed after its whole second
};

// The slide: a colour background and a text, with or without a clock of style 1 over a third of it.
Run show(bool withClock) {
  testing::TempDir dir;
  QtPlaybackTimers timers;
  DefaultComponentFactory factory;
  PlaybackEnvironment env;
  env.timers = &timers;
  env.factory = &factory;
  env.contentDirectory = [&dir] { return dir.path(); };
  PlayControl control(env);
  testing::ElementSlide slide("infinite", dir.path(), "bench");
  slide.effects.push_back(testing::colourEffect("#203040"));
  auto title = testing::element("title", ComponentType::text, 0.05f, 0.05f, 0.5f, 0.2f);
  title->data->setText("Opening hours");
  slide.add(std::move(title));
  if (withClock) {
    auto clock = testing::element("clock", ComponentType::clock, 0.6f, 0.3f, 0.3f, 0.5f);
    MetaType style;
    style.name = "style";
    style.value = "1";
    clock->editMetadata().push_back(style);
    slide.add(std::move(clock));
  }
  SlideViewModel model(&slide, Timeline::main, control);
  // How far after its whole second each tick shows.
  long long ticks = 0;
  double latest = 0;
  for (PlaybackComponent* c : model.componentModels()) {
    if (auto* clock = dynamic_cast<ClockWidgetViewModel*>(c)) {
      QObject::connect(clock, &ClockWidgetViewModel::timeChanged, [clock, &ticks, &latest] {
        const auto ms = std::chrono::duration<double, std::milli>(clock->timePoint().time_since_epoch() %
                                                                 std::chrono::seconds(1)).count();
        ++ticks;
        latest = std::max(latest, ms);
      });
    }
  }
  QQuickView view;
  view.engine()->addImportPath(QStringLiteral("qrc:/"));
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.setInitialProperties({{"model", QVariant::fromValue<QObject*>(&model)}});
  view.setSource(QUrl(QStringLiteral("qrc:/Oblanto/PlaybackViews/PlayerSlide.qml")));
  view.resize(1920, 1080);
  view.show();
  long long frames = 0;
  QObject::connect(&view, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
  // Settle: the window is mapped and the first frames are drawn.
  QElapsedTimer wall;
  wall.start();
  while ((frames == 0 || wall.elapsed() < 3000) && wall.elapsed() < 20000) runFor(100);
  const double cpu0 = cpuSeconds();
  const long long frames0 = frames;
  ticks = 0;
  latest = 0;
  runFor(seconds() * 1000);
  return {cpuSeconds() - cpu0, frames - frames0, ticks, latest};
}

void BM_SecondsClockAgainstIdleSlide(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs an X display: run it under tests/support/with-xvfb");
    return;
  }
  Run idle, clock;
  for (auto _ : state) {
    idle = show(false);
    clock = show(true);
  }
  const double span = seconds();
  const double added = (clock.cpuSeconds - idle.cpuSeconds) / span * 100.0;
  state.counters["idle_cpu_s"] = idle.cpuSeconds;
  state.counters["clock_cpu_s"] = clock.cpuSeconds;
  state.counters["idle_frames"] = static_cast<double>(idle.frames);
  state.counters["clock_frames"] = static_cast<double>(clock.frames);
  state.counters["cpu_ratio"] = idle.cpuSeconds > 0 ? clock.cpuSeconds / idle.cpuSeconds : 0;
  state.counters["added_core_pct"] = added;
  state.counters["clock_ticks"] = static_cast<double>(clock.ticks);
  state.counters["latest_tick_ms"] = clock.latestTickMs;
  std::printf("1920x1080 slide, %.0f s: without the clock %.2f s CPU, %lld frames; with a seconds clock %.2f s CPU, "
              "%lld frames\nCPU ratio clock / idle: %.2f; the clock adds %.2f %% of one core (target: at most 5 %%, "
              "about %.0f frames)\n",
              span, idle.cpuSeconds, idle.frames, clock.cpuSeconds, clock.frames,
              idle.cpuSeconds > 0 ? clock.cpuSeconds / idle.cpuSeconds : 0.0, added, span);
  std::printf("%lld ticks, each shown at most %.1f ms after its whole second\n", clock.ticks, clock.latestTickMs);
}
BENCHMARK(BM_SecondsClockAgainstIdleSlide)->Iterations(1)->Unit(benchmark::kSecond);

char benchName[] = "clock_cpu_bench";
QGuiApplication* const app = bench::startGuiApplication(benchName);

}  // namespace
}  // namespace oblanto
