// What a change of playback rate does to the frames a video player shows, the player over a
// GStreamer pipeline (instant rate change) against Qt Multimedia's (its GStreamer backend) in the
// same run: a 60 fps frame-numbered clip (scripts/make-frame-clip) plays at 1.0, at 1.02 from
// frame 120, at 1.0 again from frame 240, and so on for eight changes. Counted in the 40 frames after
// each change and in as many frames of plain playing: frames left out, frames shown twice and the
// longest gap between two frames; and the rate the frames came at while trimmed. Needs an X display:
//   tests/support/with-xvfb build/release/bench/video_rate_change_bench
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "components/frame_code.h"
#include "media/video/media_video_player.h"
#include "media/video/pipeline_video_player.h"
#include "playback/playback_timers.h"

namespace {

struct Count {
  int frames = 0, skipped = 0, repeated = 0;
  double longestGapMs = 0;
};

struct Result {
  Count plain, changed;
  std::size_t changes = 0, plainRuns = 0;
  double trimmedRate = 0;  // frames a second over 60 while at 1.02
  bool ok = false;
};

Result measure(oblanto::VideoPlayer& player) {
  Result result;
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
    if (!waitForFrame(120 * k - 60)) return result;
    plain.push_back(numbers.size());
    if (!waitForFrame(120 * k)) return result;
    changes.push_back(numbers.size());
    player.playImmediately(k % 2 == 1 ? 1.02 : 1.0);
  }
  if (!waitForFrame(1000)) return result;
  player.detachView(&sink);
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
  result.plain = count(plain);
  result.changed = count(changes);
  result.changes = changes.size();
  result.plainRuns = plain.size();
  // Frames 130 to 230 of each trimmed stretch, by the time they came.
  double frames = 0, seconds = 0;
  for (int k = 1; k <= 8; k += 2) {
    auto at = [&](int n) { return std::find(numbers.begin(), numbers.end(), 120 * k + n) - numbers.begin(); };
    const auto a = at(10), b = at(110);
    if (b >= static_cast<std::ptrdiff_t>(numbers.size()) || a >= b) continue;
    frames += 100;
    seconds += static_cast<double>(arrivals[b] - arrivals[a]) / 1e9;
  }
  result.trimmedRate = seconds > 0 ? frames / seconds / 60.0 : 0;
  result.ok = true;
  return result;
}

void print(const char* name, const Result& r) {
  std::printf("%s\n", name);
  std::printf("  %-22s %8s %8s %8s %12s\n", "", "frames", "left out", "twice", "longest gap");
  std::printf("  %-22s %8d %8d %8d %9.1f ms\n", "plain playing", r.plain.frames, r.plain.skipped, r.plain.repeated,
              r.plain.longestGapMs);
  std::printf("  %-22s %8d %8d %8d %9.1f ms\n", "after a rate change", r.changed.frames, r.changed.skipped,
              r.changed.repeated, r.changed.longestGapMs);
  std::printf("  frames shown twice per rate change: %.2f (plain: %.2f per %zu frames); rate while trimmed %.4f\n",
              static_cast<double>(r.changed.repeated) / static_cast<double>(r.changes),
              static_cast<double>(r.plain.repeated) / static_cast<double>(r.plainRuns), std::size_t(40), r.trimmedRate);
}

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
  Result pipeline, media;
  {
    oblanto::PipelineVideoPlayer player(QUrl::fromLocalFile(clip), timers);
    pipeline = measure(player);
  }
  {
    oblanto::MediaVideoPlayer player(QUrl::fromLocalFile(clip), timers);
    media = measure(player);
  }
  if (!pipeline.ok || !media.ok) return 1;
  print("GStreamer pipeline (instant rate change)", pipeline);
  print("Qt Multimedia", media);
  const double pipelineTwice = static_cast<double>(pipeline.changed.repeated) / static_cast<double>(pipeline.changes);
  const double mediaTwice = static_cast<double>(media.changed.repeated) / static_cast<double>(media.changes);
  std::printf("frames shown twice per change, pipeline against Qt Multimedia: %.2f / %.2f\n", pipelineTwice,
              mediaTwice);
  return 0;
}
