// Plays 60 s files of 2 to 8 channels through the channel-mapped player, each channel to its own
// output of an eight-channel null sink, while paplay plays the same file to the same sink, and
// prints the CPU time of each and their ratio. The server is private (a temporary socket); the
// tone files (one frequency a channel, made by sox) are kept between runs. With
// OBLANTO_BENCH_THREADS set it also prints the CPU time of each of the player's threads.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/channel_mapped_player.h"
#include "support/pulse_null_sink.h"

extern char** environ;

namespace oblanto {
namespace {

namespace fs = std::filesystem;
constexpr int kSeconds = 60;
constexpr int kRate = 48000;

double processCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

fs::path benchFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  fs::path dir = (cache != nullptr && *cache != '\0' ? fs::path(cache) : fs::temp_directory_path()) / "oblanto-bench";
  fs::create_directories(dir);
  return dir;
}

// 60 s of `channels` sines, 300 Hz, 400 Hz, ... one a channel, 16-bit at 48 kHz.
std::optional<fs::path> tones(int channels) {
  const fs::path path = benchFolder() / ("tones-" + std::to_string(channels) + "ch-60s.wav");
  if (fs::exists(path)) return path;
  std::string command = "sox -n -r 48000 -b 16 -c " + std::to_string(channels) + " '" + path.string() + ".part.wav' synth " +
                        std::to_string(kSeconds);
  for (int c = 0; c < channels; ++c) command += " sine " + std::to_string(300 + 100 * c);
  command += " vol 0.5";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  fs::rename(path.string() + ".part.wav", path);
  return path;
}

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

double childCpuSeconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_ChannelMappedAgainstPaplay(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  if (!testing::onPath("pulseaudio") || !testing::onPath("paplay") || !testing::onPath("sox")) {
    state.SkipWithError("needs pulseaudio, paplay and sox");
    return;
  }
  const auto file = tones(channels);
  if (!file) {
    state.SkipWithError("sox could not make the tones");
    return;
  }
  // Qt's sound devices stay connected to the first server of the process: one for every run.
  static testing::TempDir dir;
  static testing::NullSinkServer server(dir, "channels=8 rate=48000");
  if (!server.ready()) {
    state.SkipWithError("the private PulseAudio server did not start");
    return;
  }
  std::vector<ChannelRoute> routes;
  for (int c = 0; c < channels; ++c) routes.push_back({c, c});

  // The first sound of the process loads the decoder's plugins; the player has done that long
  // before, so it is done here outside the measurement.
  {
    ChannelMappedPlayer warmUp(QUrl::fromLocalFile(QString::fromStdString(file->string())), routes, std::nullopt);
    warmUp.play();
    QEventLoop loop;
    QTimer::singleShot(1500, &loop, &QEventLoop::quit);
    loop.exec();
  }
  double ours = 0, paplay = 0;
  bool complete = false;
  for (auto _ : state) {
    const std::string path = file->string();
    const char* argv[] = {"paplay", "-d", "oblanto_test", path.c_str(), nullptr};
    ChannelMappedPlayer player(QUrl::fromLocalFile(QString::fromStdString(path)), routes, std::nullopt);
    bool finished = false;
    QObject::connect(&player, &ChannelMappedPlayer::finished, [&] { finished = true; });
    const double cpu0 = processCpuSeconds();
    player.play();
    pid_t pid = -1;
    if (posix_spawnp(&pid, "paplay", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid = -1;
    QElapsedTimer wall;
    wall.start();
    {
      // Woken by the end itself: a polling wait would add its own wake-ups to the player's CPU.
      QEventLoop loop;
      QObject::connect(&player, &ChannelMappedPlayer::finished, &loop, &QEventLoop::quit);
      QTimer::singleShot((kSeconds + 30) * 1000, &loop, &QEventLoop::quit);
      if (!finished) loop.exec();
    }
    ours = processCpuSeconds() - cpu0;
    if (std::getenv("OBLANTO_BENCH_THREADS") != nullptr) {
      for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream stat(task.path() / "stat");
        std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const auto close = all.rfind(')');
        std::istringstream rest(all.substr(close + 2));
        std::string field;
        long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
          if (i == 14) utime = std::stoll(field);
          if (i == 15) stime = std::stoll(field);
        }
        std::printf("  thread %s: %.3f s\n", all.substr(all.find('(') + 1, close - all.find('(') - 1).c_str(),
                    double(utime + stime) / double(sysconf(_SC_CLK_TCK)));
      }
    }
    // What the stream still held plays out after the end; the server's count follows it.
    const std::size_t whole = std::size_t(kSeconds) * kRate * 99 / 100;
    waitUntil([&] { return player.framesWritten() >= whole || wall.elapsed() > (kSeconds + 35) * 1000; });
    complete = finished && player.framesWritten() >= whole;
    rusage usage{};
    int status = 0;
    if (pid > 0) {
      bool reaped = false;
      waitUntil([&] {
        reaped = reaped || wait4(pid, &status, WNOHANG, &usage) == pid;
        return reaped || wall.elapsed() > (kSeconds + 40) * 1000;
      });
      if (!reaped) {
        kill(pid, SIGTERM);
        wait4(pid, &status, 0, &usage);
      }
    }
    paplay = childCpuSeconds(usage);
  }
  const double ratio = paplay > 0 ? ours / paplay : 0;
  state.counters["mapped_cpu_s"] = ours;
  state.counters["paplay_cpu_s"] = paplay;
  state.counters["cpu_ratio"] = ratio;
  std::printf("%d channels, %d s: channel-mapped %.3f s CPU%s, paplay %.3f s CPU; ratio %.2f (target 1.5 at most)\n",
              channels, kSeconds, ours, complete ? "" : " (did not play to the end)", paplay, ratio);
}
BENCHMARK(BM_ChannelMappedAgainstPaplay)->Arg(2)->Arg(4)->Arg(6)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond);

struct Setup {
  Setup() {
    static int argc = 1;
    static char name[] = "channel_mapped_cpu_bench";
    static char* argv[] = {name, nullptr};
    app = new QCoreApplication(argc, argv);
  }
  QCoreApplication* app;
};
const Setup setup;

}  // namespace
}  // namespace oblanto
