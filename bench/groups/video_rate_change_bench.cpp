// What a change of playback rate does to the frames a video player shows, the player over a
// GStreamer pipeline (instant rate change) against Qt Multimedia's (its GStreamer backend) in the
// same run: a 60 fps frame-numbered clip (scripts/make-frame-clip) plays at 1.0, at 1.02 from
// frame 120, at 1.0 again from frame 240, and so on for eight changes. Counted in the 40 frames after
// each change and in as many frames of plain playing: frames left out, frames shown twice and the
// longest gap between two frames; and the rate the frames came at while trimmed. Then 32 exact seeks
// while playing, each to a frame between key frames (as video sync's large corrections seek): the
// time from the seek to the asked frame's coming (p50, p95, the largest), whether the first
// frame after the seek was the asked one, and the player's own running median (what video sync
// aims ahead by). Needs an X display:
//   tests/support/with-xvfb build/release/bench/video_rate_change_bench
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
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

struct Seeks {
  std::vector<double> ms;        // seek to the asked frame's coming
  int landed = 0;                // the first frame after the seek was the asked one
  std::optional<double> median;  // the player's own record, s
  bool ok = false;
};

Seeks measureSeeks(oblanto::VideoPlayer& player) {
  Seeks result;
  QVideoSink sink;
  int last = -1;
  std::vector<int> since;  // frames come since the last seek
  QElapsedTimer clock;
  std::optional<double> arrivedMs;
  int target = -1;
  QObject::connect(&sink, &QVideoSink::videoFrameChanged, &sink, [&](const QVideoFrame& frame) {
    last = oblanto::testing::frameNumber(frame);
    since.push_back(last);
    if (last == target && !arrivedMs) arrivedMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  });
  player.attachView(&sink);
  player.playImmediately(1.0);
  auto spinUntil = [&](const std::function<bool()>& done) {
    QElapsedTimer limit;
    limit.start();
    while (!done() && limit.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
  };
  if (!spinUntil([&] { return last >= 30; })) return result;
  for (int i = 0; i < 32; ++i) {
    // Between key frames (one a second) and below 1,024, where the numbers wrap.
    target = 25 + 60 * ((i * 7) % 16);
    arrivedMs.reset();
    since.clear();
    clock.start();
    player.seek(target / 60.0 + 0.002, true);
    if (!spinUntil([&] { return arrivedMs.has_value(); })) {
      std::fprintf(stderr, "seek %d: frame %d not shown (last %d)\n", i, target, last);
      return result;
    }
    result.ms.push_back(*arrivedMs);
    // A frame still on its way from before the seek is no landing of it.
    auto first = std::find_if(since.begin(), since.end(), [&](int n) { return std::abs(n - target) < 10; });
    if (first != since.end() && *first == target) ++result.landed;
    // Playing again before the next one.
    if (!spinUntil([&] { return last >= target + 20; })) return result;
  }
  player.detachView(&sink);
  result.median = player.seekLatency();
  result.ok = true;
  return result;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p / 100.0 * static_cast<double>(v.size() - 1) + 0.5))];
}

void printSeeks(const char* name, const Seeks& s) {
  std::printf("%s: seek to the asked frame p50 %.1f ms, p95 %.1f ms, max %.1f ms (n=%zu); first frame the asked "
              "one in %d; own median %.1f ms\n",
              name, percentile(s.ms, 50), percentile(s.ms, 95), percentile(s.ms, 100), s.ms.size(), s.landed,
              s.median ? *s.median * 1000.0 : -1.0);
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
  Seeks pipelineSeeks, mediaSeeks;
  {
    oblanto::PipelineVideoPlayer player(QUrl::fromLocalFile(clip), timers);
    pipeline = measure(player);
  }
  {
    oblanto::MediaVideoPlayer player(QUrl::fromLocalFile(clip), timers);
    media = measure(player);
  }
  {
    oblanto::PipelineVideoPlayer player(QUrl::fromLocalFile(clip), timers);
    pipelineSeeks = measureSeeks(player);
  }
  {
    oblanto::MediaVideoPlayer player(QUrl::fromLocalFile(clip), timers);
    mediaSeeks = measureSeeks(player);
  }
  if (!pipeline.ok || !media.ok || !pipelineSeeks.ok || !mediaSeeks.ok) return 1;
  print("GStreamer pipeline (instant rate change)", pipeline);
  print("Qt Multimedia", media);
  const double pipelineTwice = static_cast<double>(pipeline.changed.repeated) / static_cast<double>(pipeline.changes);
  const double mediaTwice = static_cast<double>(media.changed.repeated) / static_cast<double>(media.changes);
  std::printf("frames shown twice per change, pipeline against Qt Multimedia: %.2f / %.2f\n", pipelineTwice,
              mediaTwice);
  printSeeks("GStreamer pipeline", pipelineSeeks);
  printSeeks("Qt Multimedia", mediaSeeks);
  std::printf("seek latency p50, pipeline against Qt Multimedia: %.1f / %.1f ms, ratio %.2f\n",
              percentile(pipelineSeeks.ms, 50), percentile(mediaSeeks.ms, 50),
              percentile(pipelineSeeks.ms, 50) / std::max(percentile(mediaSeeks.ms, 50), 1e-9));
  return 0;
}
