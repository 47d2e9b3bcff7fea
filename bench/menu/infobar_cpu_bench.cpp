// The player's root view on a still slide (the starry sky of a player without content) with the
// info bar shown for 60 s, against a bare Qt Quick program in the same display and run that draws
// the same sky, the same two bars and a clock text updated ten times a second; prints the CPU time
// (user + system) and the frames of each and their ratio (target: at most 1.5). Also prints what
// one reading of the bar's slow values (serial number, computer name, address, Wi-Fi) costs when
// it is done on the GUI thread (target: at most 1 ms) and what one refresh of the bar at a clock
// tick costs there. Needs an X display:
//   tests/support/with-xvfb build/release/bench/infobar_cpu_bench
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "app/infobar_sources.h"
#include "app/player_display.h"
#include "components/bench_display.h"
#include "components/icon_font.h"
#include "core/volume/volume_state.h"
#include "factory/default_component_factory.h"
#include "menu/views/player_front_view_model.h"
#include "playback/play_control.h"
#include "playback/playback_timers.h"
#include "support/temp_dir.h"

Q_IMPORT_QML_PLUGIN(Oblanto_AppPlugin)

namespace oblanto {
namespace {

using bench::runFor;
using bench::seconds;

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Run {
  double cpuSeconds = 0;
  long long frames = 0;
};

Run measure(QQuickView& view) {
  view.resize(1920, 1080);
  view.show();
  long long frames = 0;
  QObject::connect(&view, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
  QElapsedTimer wall;
  wall.start();
  while ((frames == 0 || wall.elapsed() < 3000) && wall.elapsed() < 20000) runFor(100);
  const double cpu0 = cpuSeconds();
  const long long frames0 = frames;
  runFor(seconds() * 1000);
  return {cpuSeconds() - cpu0, frames - frames0};
}

// The same picture without the player: the sky, two rounded bars at 0.75 black and a clock text
// that a 10 Hz timer sets.
constexpr const char* kBareBars = R"(
import QtQuick
Item {
    Image { anchors.fill: parent; source: "qrc:/Oblanto/App/Sternenhimmel.png"; fillMode: Image.Stretch }
    Rectangle { x: 27; y: 27; width: 1866; height: 50.49; radius: 25.245; color: Qt.rgba(0, 0, 0, 0.75)
        Text { anchors.verticalCenter: parent.verticalCenter; x: 28.8; color: "white"; font.pixelSize: 23
               text: "BENCH-SERIAL - bench" }
        Text { id: clock; anchors.verticalCenter: parent.verticalCenter; x: 1700; color: "white"; font.pixelSize: 23 }
        Timer { interval: 100; repeat: true; running: true
                onTriggered: clock.text = Qt.formatTime(new Date(), "hh:mm:ss") }
    }
    Rectangle { x: 27; y: 1080 - 27 - 50.49; width: 1866; height: 50.49; radius: 25.245; color: Qt.rgba(0, 0, 0, 0.75)
        Text { anchors.centerIn: parent; color: "white"; font.pixelSize: 23; text: "" }
    }
}
)";

Run bare() {
  testing::TempDir dir;
  const auto file = dir.path() / "BareBars.qml";
  std::ofstream(file) << kBareBars;
  QQuickView view;
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.setSource(QUrl::fromLocalFile(QString::fromStdString(file.string())));
  return measure(view);
}

struct PlayerRun {
  Run run;
  std::vector<double> slowMs;
  std::vector<double> refreshMs;
};

PlayerRun player() {
  testing::TempDir dir;
  setenv("OBLANTO_HOME", dir.path().c_str(), 1);
  QtPlaybackTimers timers;
  DefaultComponentFactory factory;
  VolumeState volume;
  PlaybackEnvironment env;
  env.timers = &timers;
  env.factory = &factory;
  env.volumeState = &volume;
  env.contentDirectory = [&dir] { return dir.path(); };
  PlayControl control(env);
  control.current().playlistState().setPlaylists({});  // loaded, nothing in it: the still sky
  control.frontStates().setInfobarVisible(true);
  PlayerFrontViewModel front(control, playerInfobarSources());
  PlayerDisplay display;
  QQuickView view;
  view.engine()->addImportPath(QStringLiteral("qrc:/"));
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.setInitialProperties({{"display", QVariant::fromValue<QObject*>(&display)},
                             {"playback", QVariant::fromValue<QObject*>(&control.current())},
                             {"frontStates", QVariant::fromValue<QObject*>(&control.frontStates())},
                             {"front", QVariant::fromValue<QObject*>(&front)}});
  view.setSource(QUrl(QStringLiteral("qrc:/Oblanto/App/Player.qml")));
  PlayerRun out;
  out.run = measure(view);
  // What the bar avoids on the GUI thread, and what it still does there ten times a second.
  const InfobarSources sources = playerInfobarSources();
  for (int i = 0; i < 20; ++i) {
    QElapsedTimer t;
    t.start();
    benchmark::DoNotOptimize(readInfobarValues(sources));
    out.slowMs.push_back(double(t.nsecsElapsed()) / 1e6);
    t.restart();
    front.infobar()->tick();
    out.refreshMs.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  return out;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_InfobarAgainstBareBars(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs an X display: run it under tests/support/with-xvfb");
    return;
  }
  loadIconFont();
  Run reference;
  PlayerRun shown;
  for (auto _ : state) {
    reference = bare();
    shown = player();
  }
  const double ratio = reference.cpuSeconds > 0 ? shown.run.cpuSeconds / reference.cpuSeconds : 0;
  state.counters["player_cpu_s"] = shown.run.cpuSeconds;
  state.counters["bare_cpu_s"] = reference.cpuSeconds;
  state.counters["cpu_ratio"] = ratio;
  state.counters["slow_values_ms"] = median(shown.slowMs);
  state.counters["refresh_ms"] = median(shown.refreshMs);
  std::printf("1920x1080, %d s: the player's root view with the info bar %.2f s CPU, %lld frames; bare Qt Quick bars "
              "with a 10 Hz clock %.2f s CPU, %lld frames\nCPU ratio player / bare: %.2f (target: at most 1.5)\n",
              seconds(), shown.run.cpuSeconds, shown.run.frames, reference.cpuSeconds, reference.frames, ratio);
  std::printf("one reading of the slow values on the GUI thread: median %.3f ms, most %.3f ms (target: at most 1 ms); "
              "one refresh at a clock tick: median %.3f ms\n",
              median(shown.slowMs), *std::max_element(shown.slowMs.begin(), shown.slowMs.end()),
              median(shown.refreshMs));
}
BENCHMARK(BM_InfobarAgainstBareBars)->Iterations(1)->Unit(benchmark::kSecond);

char benchName[] = "infobar_cpu_bench";
QGuiApplication* const app = bench::startGuiApplication(benchName);

}  // namespace
}  // namespace oblanto
