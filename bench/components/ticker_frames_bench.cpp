// Shows a 1920 x 1080 ticker whose cards always move ("scroll", speed 0: each card stays the 1 s
// of its change) for 60 s in the player's slide view, and a plain QML Text crossing the same width
// at the same speed and curve, and prints the frames each showed and dropped per minute (a gap
// between two swapped frames over 1.5 times the median gap counts as dropped frames) and the ratio
// of shown frames. Target: the ticker shows at least 0.97 times the plain text's frames. Needs an
// X display:
//   tests/support/with-xvfb build/release/bench/ticker_frames_bench
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "components/bench_display.h"
#include "factory/default_component_factory.h"
#include "playback/play_control.h"
#include "playback/slide_view_model.h"
#include "support/content_elements.h"
#include "support/element_slide.h"
#include "support/temp_dir.h"

Q_IMPORT_QML_PLUGIN(Oblanto_ComponentsPlugin)

namespace oblanto {
namespace {

using bench::runFor;
using bench::seconds;

struct Frames {
  double shownPerMinute = 0;
  double droppedPerMinute = 0;
};

// Counts the frames a window swaps over the run, after it has settled.
Frames measure(QQuickWindow& window) {
  std::vector<qint64> swaps;
  QElapsedTimer clock;
  clock.start();
  QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { swaps.push_back(clock.nsecsElapsed()); });
  while ((swaps.empty() || clock.elapsed() < 3000) && clock.elapsed() < 20000) runFor(100);
  swaps.clear();
  runFor(seconds() * 1000);
  QObject::disconnect(&window, &QQuickWindow::frameSwapped, nullptr, nullptr);
  Frames f;
  const double minutes = seconds() / 60.0;
  f.shownPerMinute = static_cast<double>(swaps.size()) / minutes;
  if (swaps.size() < 3) return f;
  std::vector<qint64> gaps;
  for (std::size_t i = 1; i < swaps.size(); ++i) gaps.push_back(swaps[i] - swaps[i - 1]);
  std::vector<qint64> sorted = gaps;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
  const double median = static_cast<double>(sorted[sorted.size() / 2]);
  double dropped = 0;
  for (qint64 gap : gaps)
    if (static_cast<double>(gap) > 1.5 * median) dropped += std::round(static_cast<double>(gap) / median) - 1;
  f.droppedPerMinute = dropped / minutes;
  return f;
}

Frames showTicker() {
  testing::TempDir dir;
  QtPlaybackTimers timers;
  DefaultComponentFactory factory;
  PlaybackEnvironment env;
  env.timers = &timers;
  env.factory = &factory;
  env.contentDirectory = [&dir] { return dir.path(); };
  PlayControl control(env);
  testing::ElementSlide slide("infinite", dir.path(), "bench");
  slide.effects.push_back(testing::colourEffect("#FFFFFF"));
  auto ticker = testing::element("ticker", ComponentType::ticker, 0.0f, 0.0f, 1.0f, 1.0f);
  ticker->data->setUrl("Harbour opens at eight-Ferry runs again-Market on Sunday");
  TransitionType scroll;
  scroll.type = animationType::scroll;
  scroll.speed = 0;
  ticker->data->setAnimation(scroll);
  slide.add(std::move(ticker));
  SlideViewModel model(&slide, Timeline::main, control);
  QQuickView view;
  view.engine()->addImportPath(QStringLiteral("qrc:/"));
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.setInitialProperties({{"model", QVariant::fromValue<QObject*>(&model)}});
  view.setSource(QUrl(QStringLiteral("qrc:/Oblanto/PlaybackViews/PlayerSlide.qml")));
  view.resize(1920, 1080);
  view.show();
  return measure(view);
}

// The same motion as a card coming in: across the whole width in 1 s on the same curve, again and
// again.
Frames showPlainText() {
  QQuickView view;
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  QQmlComponent component(view.engine());
  component.setData(R"(import QtQuick
Rectangle {
  color: "white"
  Text {
    text: "Harbour opens at eight"
    font.pixelSize: 120
    font.bold: true
    y: 480
    NumberAnimation on x {
      from: 1920; to: 0; duration: 1000; loops: Animation.Infinite
      easing.type: Easing.Bezier; easing.bezierCurve: [0.73, 0.1, 0.91, 1.15, 1, 1]
    }
  }
})",
                    QUrl());
  auto* root = qobject_cast<QQuickItem*>(component.create());
  root->setParentItem(view.contentItem());
  root->setSize(QSizeF(1920, 1080));
  view.resize(1920, 1080);
  view.show();
  Frames f = measure(view);
  delete root;
  return f;
}

void BM_AlwaysMovingTickerAgainstPlainText(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs an X display: run it under tests/support/with-xvfb");
    return;
  }
  Frames plain, ticker;
  for (auto _ : state) {
    plain = showPlainText();
    ticker = showTicker();
  }
  const double ratio = plain.shownPerMinute > 0 ? ticker.shownPerMinute / plain.shownPerMinute : 0;
  state.counters["plain_frames_per_min"] = plain.shownPerMinute;
  state.counters["plain_dropped_per_min"] = plain.droppedPerMinute;
  state.counters["ticker_frames_per_min"] = ticker.shownPerMinute;
  state.counters["ticker_dropped_per_min"] = ticker.droppedPerMinute;
  state.counters["frame_ratio"] = ratio;
  std::printf("1920x1080, %d s each: plain text %.0f frames/min (%.0f dropped), ticker %.0f frames/min (%.0f dropped)\n"
              "frames ticker / plain text: %.3f (target: at least 0.97)\n",
              seconds(), plain.shownPerMinute, plain.droppedPerMinute, ticker.shownPerMinute, ticker.droppedPerMinute,
              ratio);
}
BENCHMARK(BM_AlwaysMovingTickerAgainstPlainText)->Iterations(1)->Unit(benchmark::kSecond);

char benchName[] = "ticker_frames_bench";
QGuiApplication* const app = bench::startGuiApplication(benchName);

}  // namespace
}  // namespace oblanto
