// The longest stall of the main thread while a content reload decodes a group of 100,000 content
// elements and the default content's film plays: the reload decoding on the main thread (as it
// was) against decoding on a worker, in the same run. A stall is the longest gap between two runs
// of a 1 ms timer on the main thread, from the reload asked to the new content swapped in; the
// film's frames that reached the view in that time are counted too. Needs an X display:
//   tests/support/with-xvfb build/release/bench/reload_stall_bench [elements]

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "media/video/video_view_model.h"
#include "support/generated_content_group.h"
#include "support/reloading_player.h"

Q_IMPORT_QML_PLUGIN(Oblanto_ComponentsPlugin)

namespace {

using namespace oblanto;
using oblanto::testing::spinFor;
using oblanto::testing::spinUntil;

struct Stall {
  bool ok = false;
  double longestMs = 0;
  double reloadMs = 0;
  int frames = 0;
};

Stall measure(const std::filesystem::path& content, bool decodeOffMain) {
  Stall stall;
  testing::ReloadingPlayer player(content, decodeOffMain);
  MainPlayControl& control = player.control;
  if (!spinUntil([&] { return player.mainSlide() != "-"; }, 600000)) return stall;
  if (!control.play(control.findGroup("film"), std::nullopt, true)) return stall;
  if (!spinUntil([&] { return player.mainSlide() == "film"; }, 60000)) return stall;
  auto* video = dynamic_cast<VideoViewModel*>(control.current().layer(Timeline::main).model()->componentModels().at(0));
  if (video == nullptr) return stall;
  QVideoSink sink;
  bool reloading = false;
  int frames = 0;
  QObject::connect(&sink, &QVideoSink::videoFrameChanged, &sink, [&](const QVideoFrame&) {
    ++frames;
    if (reloading) ++stall.frames;
  });
  video->attachView(&sink);
  if (!spinUntil([&] { return frames >= 5; }, 60000)) return stall;

  QElapsedTimer clock;
  clock.start();
  qint64 last = 0;
  qint64 longest = 0;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(1);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    if (reloading) longest = std::max(longest, now - last);
    last = now;
  });
  tick.start();
  spinFor(200);
  bool reloaded = false;
  reloading = true;
  last = clock.nsecsElapsed();
  const qint64 asked = last;
  control.reload([&] {
    reloaded = true;
    longest = std::max(longest, clock.nsecsElapsed() - last);
    reloading = false;
  });
  stall.ok = spinUntil([&] { return reloaded; }, 600000);
  stall.reloadMs = static_cast<double>(clock.nsecsElapsed() - asked) / 1e6;
  stall.longestMs = static_cast<double>(longest) / 1e6;
  return stall;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsSet("DISPLAY") ? "xcb" : "offscreen");
  QGuiApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int elements = argc > 1 ? std::atoi(argv[1]) : 100'000;

  QTemporaryDir home;
  qputenv("OBLANTO_HOME", home.path().toUtf8());
  const std::filesystem::path content = std::filesystem::path(home.path().toStdString()) / "content";
  std::filesystem::create_directories(content);
  std::filesystem::copy(std::filesystem::path(OBLANTO_DEFAULT_CONTENT_DIR), content,
                        std::filesystem::copy_options::recursive);
  // The large group is there from the start; the reload decodes it again with the rest.
  testing::writeGeneratedGroup(content / "zz-large", elements, "large-");

  const Stall onMain = measure(content, false);
  const Stall onWorker = measure(content, true);
  if (!onMain.ok || !onWorker.ok) {
    std::fprintf(stderr, "a reload did not finish\n");
    return 1;
  }
  std::printf("reload of %d elements while the film plays:\n", elements);
  std::printf("  decoding on the main thread: longest main-thread stall %.0f ms, reload %.0f ms, %d frames shown\n",
              onMain.longestMs, onMain.reloadMs, onMain.frames);
  std::printf("  decoding on a worker:        longest main-thread stall %.0f ms, reload %.0f ms, %d frames shown\n",
              onWorker.longestMs, onWorker.reloadMs, onWorker.frames);
  std::printf("  stall ratio worker / main thread: %.3f\n", onWorker.longestMs / std::max(1e-3, onMain.longestMs));
  return 0;
}
