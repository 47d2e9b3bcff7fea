// Plays a 1080p clip for 30 s in the player's slide view, in a bare Qt Quick program with a Qt
// Multimedia VideoOutput (bare_qt_video) and with gst-play-1.0 on the same display, all decoding
// in software, and prints the CPU time of each, the frames each showed on screen, the CPU per
// second and per shown frame, and the ratios of both. A program that shows fewer frames does less
// work, so only the ratio per shown frame compares programs that drop differently. The clip
// (ffmpeg test pattern, H.264) is made on the first run and kept. VIDEO_BENCH_ROUNDS (1) runs the
// three programs that many times in turn and reports each program's median round.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/volume/volume_state.h"
#include "factory/default_component_factory.h"
#include "media/video/media_video_player.h"
#include "media/video/video_view_model.h"
#include "playback/play_control.h"
#include "playback/slide_view_model.h"
#include "support/content_elements.h"
#include "support/element_slide.h"

Q_IMPORT_QML_PLUGIN(Oblanto_ComponentsPlugin)

extern char** environ;

namespace oblanto {
namespace {

constexpr int kSeconds = 30;
constexpr int kFps = 30;
namespace fs = std::filesystem;

double processCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

fs::path benchFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  fs::path base = cache != nullptr && *cache != '\0' ? fs::path(cache) : fs::temp_directory_path();
  fs::path dir = base / "oblanto-bench";
  fs::create_directories(dir);
  return dir;
}

// 30 s of 1920x1080 at 30 frames a second.
std::optional<fs::path> clip() {
  const fs::path path = benchFolder() / "clip-1080p30-30s.mp4";
  if (fs::exists(path)) return path;
  std::fprintf(stderr, "making %s with ffmpeg...\n", path.c_str());
  const fs::path part = benchFolder() / ".clip.part.mp4";
  const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=s=1920x1080:r=30:d=30 "
                              "-c:v libx264 -preset veryfast -pix_fmt yuv420p -movflags +faststart '" +
                              part.string() + "'";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  fs::rename(part, path);
  return path;
}

// One slide with the clip full-screen.
void addClip(testing::ElementSlide& slide, const fs::path& file) {
  auto c = testing::element("clip", ComponentType::video, 0, 0, 1, 1);
  c->data->setMediaFile(file.filename().string());
  slide.add(std::move(c));
}

// Runs the event loop, sleeping between events, until `done` holds; polled every 10 ms. A loop
// around processEvents() would return at once when no event is waiting and spin a core, which
// the player's CPU figure would then include.
template <typename Done>
void waitUntil(Done done) {
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  poll.start(10);
  if (!done()) loop.exec();
}

struct Run {
  double cpuSeconds = 0;
  long long frames = 0;  // shown on screen
  double wallSeconds = kSeconds;
  long long given = -1;  // frames the program's video output was given, where it says
  double cpuPerSecond() const { return wallSeconds > 0 ? cpuSeconds / wallSeconds : 0; }
  double cpuMsPerFrame() const { return frames > 0 ? cpuSeconds * 1000.0 / static_cast<double>(frames) : 0; }
};

// Runs a program to its end (60 s at most) with its standard output in `output`; its CPU time
// (all its threads) and wall time.
Run runProgram(const std::vector<std::string>& args, const fs::path& output) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  QElapsedTimer wall;
  wall.start();
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return {0, 0, 0};
  rusage usage{};
  int status = 0;
  // Blocking waits of 100 ms each, so the benchmark itself stays idle meanwhile.
  for (int i = 0; i < 600; ++i) {
    if (wait4(pid, &status, WNOHANG, &usage) == pid) break;
    if (i == 599) {
      kill(pid, SIGTERM);
      wait4(pid, &status, 0, &usage);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  Run run;
  run.wallSeconds = static_cast<double>(wall.elapsed()) / 1000.0;
  run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return run;
}

// The player's slide view in a 1920x1080 window, measured from the first decoded frame on.
Run playInThePlayer(const fs::path& file) {
  QtPlaybackTimers timers;
  DefaultComponentFactory factory;
  VolumeState volume;
  PlaybackEnvironment env;
  env.timers = &timers;
  env.factory = &factory;
  env.volumeState = &volume;
  env.contentDirectory = [file] { return file.parent_path(); };
  PlayControl control(env);
  testing::ElementSlide slide("infinite", file.parent_path(), "bench");
  addClip(slide, file);
  SlideViewModel model(&slide, Timeline::main, control);
  auto* video = dynamic_cast<VideoViewModel*>(model.componentModels().at(0));
  auto* player = video != nullptr ? dynamic_cast<MediaVideoPlayer*>(video->player()) : nullptr;
  if (player == nullptr) return {};
  QQuickView view;
  // The views' modules are compiled into the benchmark, under qrc:/.
  view.engine()->addImportPath(QStringLiteral("qrc:/"));
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.setInitialProperties({{"model", QVariant::fromValue<QObject*>(&model)}});
  view.setSource(QUrl(QStringLiteral("qrc:/Oblanto/PlaybackViews/PlayerSlide.qml")));
  view.resize(1920, 1080);
  view.show();
  QElapsedTimer wall;
  wall.start();
  waitUntil([&] { return player->framesReceived() > 0 || wall.elapsed() >= 20000; });
  const double cpu0 = processCpuSeconds();
  const long long given0 = player->framesShown();
  // A frame reaches the screen with a swap of the window, which here changes for nothing else.
  std::atomic<long long> swaps{0};
  QObject::connect(
      &view, &QQuickWindow::frameSwapped, &view, [&swaps] { ++swaps; }, Qt::DirectConnection);
  wall.restart();
  waitUntil([&] { return wall.elapsed() >= kSeconds * 1000 - 200 || player->isAtEnd(); });
  Run run{processCpuSeconds() - cpu0, swaps.load(), static_cast<double>(wall.elapsed()) / 1000.0};
  run.given = player->framesShown() - given0;
  run.frames = std::min(run.frames, run.given + 1);  // the first frame was given before the count
  return run;
}

// gst-play-1.0 showing the clip in an X window; the frames its sink rendered come from the
// sink's debug log.
Run playWithGstPlay(const fs::path& file) {
  const fs::path log = benchFolder() / "gst-play.log";
  fs::remove(log);
  setenv("GST_DEBUG", "basesink:5", 1);
  setenv("GST_DEBUG_NO_COLOR", "1", 1);
  setenv("GST_DEBUG_FILE", log.c_str(), 1);
  Run run = runProgram({"gst-play-1.0", "-q", "--no-interactive", "--audiosink=fakesink", "--videosink=ximagesink",
                        file.string()},
                       benchFolder() / "gst-play.out");
  unsetenv("GST_DEBUG");
  unsetenv("GST_DEBUG_FILE");
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.find("<ximagesink0> rendering object") != std::string::npos) ++run.frames;
  }
  return run;
}

// The bare Qt Quick program with a Qt Multimedia video output; it prints the frames it was given
// and the swaps of its window.
Run playWithBareQt(const fs::path& file) {
  const fs::path out = benchFolder() / "bare-qt-video.out";
  Run run = runProgram({OBLANTO_BARE_QT_VIDEO, file.string()}, out);
  std::ifstream in(out);
  long long swaps = 0;
  in >> run.given >> swaps;
  run.frames = std::min(run.given, swaps);
  return run;
}

// The round of median CPU per shown frame.
Run median(std::vector<Run> runs) {
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.cpuMsPerFrame() < b.cpuMsPerFrame(); });
  return runs.empty() ? Run{} : runs[runs.size() / 2];
}

void print(const char* name, const Run& run, long long expected) {
  std::printf("  %-13s %.3f CPU s/s, %.1f CPU ms per shown frame (%.2f s CPU in %.1f s, %lld of %lld frames shown",
              name, run.cpuPerSecond(), run.cpuMsPerFrame(), run.cpuSeconds, run.wallSeconds, run.frames, expected);
  if (run.given >= 0) std::printf(", %lld given to its output", run.given);
  std::printf(")\n");
}

void BM_Video1080pPlayerAgainstGstPlay(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs an X display: run it under tests/support/with-xvfb");
    return;
  }
  const auto file = clip();
  if (!file) {
    state.SkipWithError("ffmpeg could not make the clip");
    return;
  }
  const char* roundsText = std::getenv("VIDEO_BENCH_ROUNDS");
  const int rounds = std::max(1, roundsText != nullptr ? std::atoi(roundsText) : 1);
  std::vector<Run> players, bares, gsts;
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      players.push_back(playInThePlayer(*file));
      bares.push_back(playWithBareQt(*file));
      gsts.push_back(playWithGstPlay(*file));
    }
  }
  const Run player = median(players), bare = median(bares), gst = median(gsts);
  const long long expected = static_cast<long long>(kSeconds) * kFps;
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  state.counters["player_cpu_per_s"] = player.cpuPerSecond();
  state.counters["bare_qt_cpu_per_s"] = bare.cpuPerSecond();
  state.counters["gst_play_cpu_per_s"] = gst.cpuPerSecond();
  state.counters["player_cpu_ms_per_frame"] = player.cpuMsPerFrame();
  state.counters["bare_qt_cpu_ms_per_frame"] = bare.cpuMsPerFrame();
  state.counters["gst_play_cpu_ms_per_frame"] = gst.cpuMsPerFrame();
  state.counters["player_frames"] = static_cast<double>(player.frames);
  state.counters["bare_qt_frames"] = static_cast<double>(bare.frames);
  state.counters["gst_play_frames"] = static_cast<double>(gst.frames);
  state.counters["ratio_bare_qt"] = ratio(player.cpuPerSecond(), bare.cpuPerSecond());
  state.counters["ratio_gst_play"] = ratio(player.cpuPerSecond(), gst.cpuPerSecond());
  state.counters["ratio_bare_qt_per_frame"] = ratio(player.cpuMsPerFrame(), bare.cpuMsPerFrame());
  state.counters["ratio_gst_play_per_frame"] = ratio(player.cpuMsPerFrame(), gst.cpuMsPerFrame());
  // The two programs are timed as whole processes, start-up included; the player from its first
  // frame on.
  std::printf("1080p, %d s, software decoding, median of %d round(s):\n", kSeconds, rounds);
  print("player", player, expected);
  print("bare Qt Quick", bare, expected);
  print("gst-play-1.0", gst, expected);
  std::printf("CPU per second, player / bare Qt Quick with VideoOutput: %.2f (target 1.0)\n"
              "CPU per second, player / gst-play-1.0: %.2f (target 2.0)\n"
              "CPU per shown frame, player / bare Qt Quick with VideoOutput: %.2f\n"
              "CPU per shown frame, player / gst-play-1.0: %.2f\n"
              "frames shown, player / bare Qt Quick: %lld / %lld\n",
              ratio(player.cpuPerSecond(), bare.cpuPerSecond()), ratio(player.cpuPerSecond(), gst.cpuPerSecond()),
              ratio(player.cpuMsPerFrame(), bare.cpuMsPerFrame()), ratio(player.cpuMsPerFrame(), gst.cpuMsPerFrame()),
              player.frames, bare.frames);
  if (rounds > 1) {
    for (int round = 0; round < rounds; ++round)
      std::printf("  round %d: player %.3f CPU s/s %lld frames, bare Qt %.3f %lld, gst-play %.3f %lld\n", round + 1,
                  players[round].cpuPerSecond(), players[round].frames, bares[round].cpuPerSecond(),
                  bares[round].frames, gsts[round].cpuPerSecond(), gsts[round].frames);
  }
}
BENCHMARK(BM_Video1080pPlayerAgainstGstPlay)->Iterations(1)->Unit(benchmark::kSecond);

// Both sides decode in software: hardware decoders, where installed, are ranked out.
struct Setup {
  Setup() {
    setenv("GST_PLUGIN_FEATURE_RANK",
           "vah264dec:NONE,vaapih264dec:NONE,vaapidecodebin:NONE,nvh264dec:NONE,nvh264sldec:NONE,"
           "v4l2h264dec:NONE,v4l2slh264dec:NONE,qsvh264dec:NONE,msdkh264dec:NONE",
           1);
    if (std::getenv("DISPLAY") != nullptr) setenv("QT_QPA_PLATFORM", "xcb", 1);
    static int argc = 1;
    static char name[] = "video_cpu_bench";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: Qt's own statics go first at exit.
    app = new QGuiApplication(argc, argv);
  }
  QGuiApplication* app;
};
const Setup setup;

}  // namespace
}  // namespace oblanto
