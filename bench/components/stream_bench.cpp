// Live streams in the player against libVLC on its own, both decoding in software:
// - CPU over the run (OBLANTO_BENCH_SECONDS, 60 s) of one 720p stream shown in the player's slide
//   view against cvlc showing the same HTTP stream on the same display (target: within 1.3x),
//   also without the threads of Mesa's software GL rasteriser: without a GPU (Xvfb) Qt Quick draws
//   through it, where cvlc puts its pictures on the X server directly;
// - slide start to the first stream frame in the view against a bare libVLC program timing its
//   first display callback on the same URL (bare_libvlc_first_frame; target: within 1.2x).
// The stream comes from cvlc and the start from python3 -m http.server, both on loopback. Needs an
// X display: tests/support/with-xvfb build/release/bench/stream_bench
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickView>
#include <QTcpServer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "components/bench_display.h"
#include "core/volume/volume_state.h"
#include "factory/default_component_factory.h"
#include "media/stream/stream_view_model.h"
#include "playback/play_control.h"
#include "playback/slide_view_model.h"
#include "support/element_slide.h"

Q_IMPORT_QML_PLUGIN(Oblanto_ComponentsPlugin)

extern char** environ;

namespace oblanto {
namespace {

namespace fs = std::filesystem;
constexpr int kStarts = 7;

double processCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// CPU seconds of this process's threads that Mesa's software rasteriser runs (the display's GL
// without a GPU, as under Xvfb), so the figure can also be given without them.
double rasteriserCpuSeconds() {
  double ticks = 0;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind("llvmpipe", 0) != 0) continue;
    std::ifstream stat(task.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // The fields after the name in parentheses: utime and stime are the 12th and 13th.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int i = 0; i < 11; ++i) rest >> field;
    double user = 0, system = 0;
    rest >> user >> system;
    ticks += user + system;
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

fs::path benchFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  fs::path dir = (cache != nullptr && *cache != '\0' ? fs::path(cache) : fs::temp_directory_path()) / "oblanto-bench";
  fs::create_directories(dir);
  return dir;
}

// 75 s of 1280x720 at 30 frames a second, H.264 in MPEG-TS, made once and kept.
std::optional<fs::path> clip() {
  const fs::path path = benchFolder() / "stream-720p30.ts";
  if (fs::exists(path)) return path;
  std::fprintf(stderr, "making %s with ffmpeg...\n", path.c_str());
  const fs::path part = benchFolder() / ".stream.part.ts";
  const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=s=1280x720:r=30:d=75 "
                              "-c:v libx264 -preset veryfast -g 30 -pix_fmt yuv420p -f mpegts '" +
                              part.string() + "'";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  fs::rename(part, path);
  return path;
}

int freePort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort();
}

void waitUntilServing(int port) {
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 20000) {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, static_cast<quint16>(port))) return;  // taken: serving
    probe.close();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// One stream element over the whole slide, shown in the player's slide view.
struct PlayerStage {
  QtPlaybackTimers timers;
  DefaultComponentFactory factory;
  VolumeState volume;
  std::unique_ptr<PlayControl> control;
  testing::ElementSlide slide{"infinite", "/", "bench"};
  std::unique_ptr<SlideViewModel> model;
  std::unique_ptr<QQuickView> view;

  explicit PlayerStage(const std::string& url) {
    PlaybackEnvironment env;
    env.timers = &timers;
    env.factory = &factory;
    env.volumeState = &volume;
    control = std::make_unique<PlayControl>(env);
    auto c = std::make_shared<ContentType>();
    c->id = "stream";
    c->params = std::make_shared<ContentParamsType>();
    c->params->name = "stream";
    c->params->time.start = true;
    c->params->position = {"relative", 0, 0, 0, 1, 1};
    c->data = std::make_shared<DataType>();
    c->data->type = ComponentType::stream;
    c->data->setUrl(url);
    slide.add(std::move(c));
  }
  // The slide starts; answers its stream model.
  StreamViewModel* start() {
    model = std::make_unique<SlideViewModel>(&slide, Timeline::main, *control);
    view = std::make_unique<QQuickView>();
    view->engine()->addImportPath(QStringLiteral("qrc:/"));
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setInitialProperties({{"model", QVariant::fromValue<QObject*>(model.get())}});
    view->setSource(QUrl(QStringLiteral("qrc:/Oblanto/PlaybackViews/PlayerSlide.qml")));
    view->resize(1280, 720);
    view->show();
    model->shown();
    return dynamic_cast<StreamViewModel*>(model->componentModels().at(0));
  }
  void end() {
    view.reset();
    model.reset();
  }
};

template <class Done>
bool spinUntil(Done done, int ms) {
  QElapsedTimer waited;
  waited.start();
  while (!done() && waited.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

struct Run {
  double cpuSeconds = 0;
  long long frames = 0;
  double rasteriserSeconds = 0;  // of cpuSeconds, Mesa's software GL
};

Run playInThePlayer(const std::string& url, int seconds) {
  PlayerStage stage(url);
  StreamViewModel* stream = stage.start();
  if (stream == nullptr || !spinUntil([&] { return stream->player()->framesShown() > 0; }, 30000)) return {};
  const double cpu0 = processCpuSeconds();
  const double raster0 = rasteriserCpuSeconds();
  const long long frames0 = stream->player()->framesShown();
  bench::runFor(seconds * 1000);
  Run run{processCpuSeconds() - cpu0, stream->player()->framesShown() - frames0, rasteriserCpuSeconds() - raster0};
  stage.end();
  return run;
}

// cvlc showing the stream in an X window for the same time, from its first second on.
// cvlc refuses to run as root; there it runs as nobody.
Run playWithCvlc(const std::string& url, int seconds) {
  std::vector<const char*> argv;
  if (geteuid() == 0) argv = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "env", "HOME=/tmp"};
  for (const char* a : {"cvlc", "-I", "dummy", "--quiet", "--no-audio", "--avcodec-hw=none", "--vout=xcb_x11"})
    argv.push_back(a);
  argv.push_back(url.c_str());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv.data()), environ) != 0) return {};
  std::this_thread::sleep_for(std::chrono::seconds(seconds + 1));
  kill(pid, SIGTERM);
  rusage usage{};
  int status = 0;
  wait4(pid, &status, 0, &usage);
  Run run;
  run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  // Its first second (opening, the first pictures) is not in the player's figure either.
  run.cpuSeconds *= static_cast<double>(seconds) / (seconds + 1);
  return run;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double playerFirstFrame(const std::string& url) {
  PlayerStage stage(url);
  QElapsedTimer clock;
  clock.start();
  StreamViewModel* stream = stage.start();
  if (stream == nullptr || !spinUntil([&] { return stream->player()->framesShown() > 0; }, 30000)) return -1;
  const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  stage.end();
  return ms;
}

double bareFirstFrame(const std::string& url) {
  QProcess bare;
  bare.start(QStringLiteral(OBLANTO_BARE_LIBVLC), {QString::fromStdString(url)});
  if (!bare.waitForFinished(60000)) return -1;
  return bare.readAllStandardOutput().trimmed().toDouble();
}

// The clip, once there is a display to show it on; none (the run skipped) otherwise.
std::optional<fs::path> readyClip(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs an X display: run it under tests/support/with-xvfb");
    return std::nullopt;
  }
  auto file = clip();
  if (!file) state.SkipWithError("ffmpeg could not make the clip");
  return file;
}

void BM_StreamCpuAgainstCvlc(benchmark::State& state) {
  const auto file = readyClip(state);
  if (!file) return;
  const int port = freePort();
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/live.ts";
  QProcess server;
  QStringList serve{"cvlc",       "-I",
                    "dummy",      "--quiet",
                    "--no-video", "--no-audio",
                    "--loop",     QString::fromStdString(file->string()),
                    "--sout",     QString("#standard{access=http,mux=ts,dst=127.0.0.1:%1/live.ts}").arg(port)};
  if (geteuid() == 0)
    serve = QStringList{"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "env", "HOME=/tmp"} + serve;
  const QString program = serve.takeFirst();
  server.start(program, serve);
  waitUntilServing(port);
  const int seconds = bench::seconds();
  Run player, cvlc;
  for (auto _ : state) {
    player = playInThePlayer(url, seconds);
    cvlc = playWithCvlc(url, seconds);
  }
  server.kill();
  server.waitForFinished(5000);
  const double ratio = cvlc.cpuSeconds > 0 ? player.cpuSeconds / cvlc.cpuSeconds : 0;
  const double own = player.cpuSeconds - player.rasteriserSeconds;
  const double ownRatio = cvlc.cpuSeconds > 0 ? own / cvlc.cpuSeconds : 0;
  state.counters["player_cpu_s"] = player.cpuSeconds;
  state.counters["player_rasteriser_cpu_s"] = player.rasteriserSeconds;
  state.counters["cpu_ratio_without_rasteriser"] = ownRatio;
  state.counters["cvlc_cpu_s"] = cvlc.cpuSeconds;
  state.counters["player_frames"] = static_cast<double>(player.frames);
  state.counters["cpu_ratio"] = ratio;
  std::printf("720p30 HTTP stream, %d s, software decoding: player %.2f s CPU (%lld frames shown; %.2f s of it in "
              "Mesa's software GL rasteriser), cvlc %.2f s CPU\n"
              "CPU ratio player / cvlc: %.2f (target 1.3); without the software rasteriser: %.2f\n",
              seconds, player.cpuSeconds, player.frames, player.rasteriserSeconds, cvlc.cpuSeconds, ratio, ownRatio);
}
BENCHMARK(BM_StreamCpuAgainstCvlc)->Iterations(1)->Unit(benchmark::kSecond);

void BM_StreamFirstFrameAgainstBareLibvlc(benchmark::State& state) {
  const auto file = readyClip(state);
  if (!file) return;
  const int port = freePort();
  QProcess http;
  http.start("python3", {"-m", "http.server", QString::number(port), "--bind", "127.0.0.1", "--directory",
                         QString::fromStdString(file->parent_path().string())});
  waitUntilServing(port);
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/" + file->filename().string();
  std::vector<double> player, bare;
  for (auto _ : state) {
    // Alternating, so both meet the same machine load.
    for (int i = 0; i < kStarts; ++i) {
      player.push_back(playerFirstFrame(url));
      bare.push_back(bareFirstFrame(url));
    }
  }
  http.kill();
  http.waitForFinished(5000);
  const double p = median(player), b = median(bare);
  const double ratio = b > 0 ? p / b : 0;
  state.counters["player_ms"] = p;
  state.counters["bare_libvlc_ms"] = b;
  state.counters["ratio"] = ratio;
  std::printf("slide start to first stream frame, median of %d: player %.1f ms, bare libVLC %.1f ms\n"
              "ratio player / bare libVLC: %.2f (target 1.2)\n",
              kStarts, p, b, ratio);
}
BENCHMARK(BM_StreamFirstFrameAgainstBareLibvlc)->Iterations(1)->Unit(benchmark::kMillisecond);

char kName[] = "stream_bench";
// The application object exists before the benchmarks run.
QGuiApplication* const gApp = bench::startGuiApplication(kName);

}  // namespace
}  // namespace oblanto
