// Plays a 1080p clip for 30 s in the player's slide view and with gst-play-1.0 on the same
// display, both decoding in software, and prints the CPU time of each, the frames each showed and
// the CPU ratio. The clip (ffmpeg test pattern, H.264) is made on the first run and kept.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "components/default_component_factory.h"
#include "components/media_video_player.h"
#include "components/video_view_model.h"
#include "core/volume/volume_state.h"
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
  c->data->media_file = file.filename().string();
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
  long long frames = 0;
};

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
  const long long frames0 = player->framesReceived();
  wall.restart();
  waitUntil([&] { return wall.elapsed() >= kSeconds * 1000 - 200 || player->isAtEnd(); });
  return {processCpuSeconds() - cpu0, player->framesReceived() - frames0 + 1};
}

// gst-play-1.0 showing the clip in an X window; the frames its sink rendered come from the
// sink's debug log.
Run playWithGstPlay(const fs::path& file) {
  const fs::path log = benchFolder() / "gst-play.log";
  fs::remove(log);
  setenv("GST_DEBUG", "basesink:5", 1);
  setenv("GST_DEBUG_NO_COLOR", "1", 1);
  setenv("GST_DEBUG_FILE", log.c_str(), 1);
  const std::string path = file.string();
  const char* argv[] = {"gst-play-1.0", "-q", "--no-interactive", "--audiosink=fakesink", "--videosink=ximagesink",
                        path.c_str(), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "gst-play-1.0", nullptr, nullptr, const_cast<char**>(argv), environ);
  unsetenv("GST_DEBUG");
  unsetenv("GST_DEBUG_FILE");
  if (spawned != 0) return {};
  rusage usage{};
  int status = 0;
  // The clip ends after 30 s and gst-play then quits; 60 s at most.
  for (int i = 0; i < 600; ++i) {
    if (wait4(pid, &status, WNOHANG, &usage) == pid) break;
    if (i == 599) {
      kill(pid, SIGTERM);
      wait4(pid, &status, 0, &usage);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  Run run;
  run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.find("<ximagesink0> rendering object") != std::string::npos) ++run.frames;
  }
  return run;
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
  Run player, gst;
  for (auto _ : state) {
    player = playInThePlayer(*file);
    gst = playWithGstPlay(*file);
  }
  const long long expected = static_cast<long long>(kSeconds) * kFps;
  state.counters["player_cpu_s"] = player.cpuSeconds;
  state.counters["gst_play_cpu_s"] = gst.cpuSeconds;
  state.counters["player_dropped"] = static_cast<double>(std::max(0LL, expected - player.frames));
  state.counters["gst_play_dropped"] = static_cast<double>(std::max(0LL, expected - gst.frames));
  state.counters["cpu_ratio"] = gst.cpuSeconds > 0 ? player.cpuSeconds / gst.cpuSeconds : 0;
  std::printf("1080p, %d s, software decoding: player %.2f s CPU (%lld of %lld frames), gst-play-1.0 %.2f s CPU "
              "(%lld of %lld frames)\nCPU ratio player / gst-play-1.0: %.2f\n",
              kSeconds, player.cpuSeconds, player.frames, expected, gst.cpuSeconds, gst.frames, expected,
              gst.cpuSeconds > 0 ? player.cpuSeconds / gst.cpuSeconds : 0.0);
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
