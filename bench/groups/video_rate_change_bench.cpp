// What a change of playback rate does to the frames a Qt Multimedia player shows (its GStreamer
// backend): a 60 fps frame-numbered clip (scripts/make-frame-clip) plays at 1.0, at 1.02 from
// frame 120, at 1.0 again from frame 240, and so on for eight changes. Counted in the 40 frames after
// each change and in as many frames of plain playing: frames left out, frames shown twice and the
// longest gap between two frames. Needs an X display:
//   tests/support/with-xvfb build/release/bench/video_rate_change_bench
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "components/frame_code.h"
#include "media/video/media_video_player.h"
#include "playback/playback_timers.h"

namespace {

struct Count {
  int frames = 0, skipped = 0, repeated = 0;
  double longestGapMs = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QTemporaryDir dir;
  const QString clip = dir.filePath("count60.mp4");
  if (QProcess::execute(QStringLiteral(OBLANTO_SOURCE_DIR "/scripts/make-frame-clip"), {clip, "30", "60"}) != 0) {
    std::fprintf(stderr, "could not make the clip\n");
    return 1;
  }
  oblanto::QtPlaybackTimers timers;
  oblanto::MediaVideoPlayer player(QUrl::fromLocalFile(clip), timers);
  QVideoSink sink;
  std::vector<int> numbers;
  std::vector<qint64> arrivals;
  QElapsedTimer clock;
  clock.start();
  QObject::connect(&sink, &QVideoSink::videoFrameChanged, &sink, [&](const QVideoFrame& frame) {
    numbers.push_back(oblanto::testing::frameNumber(frame));
    arrivals.push_back(clock.nsecsElapsed());
  });
  player.attachView(&sink);
  player.playImmediately(1.0);
  auto waitForFrame = [&](int n) {
    QElapsedTimer limit;
    limit.start();
    while ((numbers.empty() || numbers.back() < n) && limit.elapsed() < 30000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const bool reached = !numbers.empty() && numbers.back() >= n;
    if (!reached) std::fprintf(stderr, "frame %d not shown (last %d)\n", n, numbers.empty() ? -1 : numbers.back());
    return reached;
  };
  std::vector<std::size_t> changes;
  std::vector<std::size_t> plain;
  for (int k = 1; k <= 8; ++k) {  // the numbers wrap after 1023
    // 60 frames of plain playing, then the change.
    if (!waitForFrame(120 * k - 60)) return 1;
    plain.push_back(numbers.size());
    if (!waitForFrame(120 * k)) return 1;
    changes.push_back(numbers.size());
    player.playImmediately(k % 2 == 1 ? 1.02 : 1.0);
  }
  if (!waitForFrame(1000)) return 1;
  auto count = [&](const std::vector<std::size_t>& starts) {
    Count c;
    for (std::size_t from : starts) {
      for (std::size_t i = from + 1; i < std::min(from + 40, numbers.size()); ++i) {
        if (numbers[i] < 0 || numbers[i - 1] < 0) continue;
        const int step = numbers[i] - numbers[i - 1];
        ++c.frames;
        if (step == 0) ++c.repeated;
        if (step > 1) c.skipped += step - 1;
        c.longestGapMs = std::max(c.longestGapMs, static_cast<double>(arrivals[i] - arrivals[i - 1]) / 1e6);
      }
    }
    return c;
  };
  const Count p = count(plain), r = count(changes);
  std::printf("%-22s %8s %8s %8s %12s\n", "", "frames", "left out", "twice", "longest gap");
  std::printf("%-22s %8d %8d %8d %9.1f ms\n", "plain playing", p.frames, p.skipped, p.repeated, p.longestGapMs);
  std::printf("%-22s %8d %8d %8d %9.1f ms\n", "after a rate change", r.frames, r.skipped, r.repeated, r.longestGapMs);
  std::printf("frames shown twice per rate change: %.2f (plain: %.2f per %zu frames)\n",
              static_cast<double>(r.repeated) / changes.size(), static_cast<double>(p.repeated) / plain.size(),
              std::size_t(40));
  return 0;
}
