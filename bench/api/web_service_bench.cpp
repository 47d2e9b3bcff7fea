// getvolume through the local API (the player's own routes over a playback controller) against a
// bare cpp-httplib server answering the same bytes, each driven by `ab -k -c 50` in the same run,
// alternating. Prints requests per second, the p99
// in milliseconds, the ratio (target: at least 0.8) and the resident memory's growth.
//
//   build/release/bench/api/web_service_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "api/player_api_control.h"
#include "api/web_service.h"
#include "base/settings/settings.h"
#include "core/volume/volume_state.h"
#include "playback/main_play_control.h"
#include "playback/playback_timers.h"
#include "support/recording_component_factory.h"

namespace oblanto {
namespace {

constexpr int kRequests = 50000;
constexpr int kConcurrency = 50;
constexpr int kRounds = 3;

struct AbResult {
  double requestsPerSecond = 0;
  double p99Ms = 0;
  long failed = -1;
};

// Runs ab while the main thread keeps serving its queue.
AbResult runAb(int port) {
  const std::string command = "ab -q -k -c " + std::to_string(kConcurrency) + " -n " + std::to_string(kRequests) +
                              " 'http://127.0.0.1:" + std::to_string(port) + "/getvolume?x=1' 2>&1";
  auto output = std::async(std::launch::async, [command] {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      std::array<char, 4096> buffer{};
      size_t n;
      while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
      ::pclose(pipe);
    }
    return out;
  });
  while (output.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const std::string text = output.get();
  AbResult result;
  std::smatch m;
  if (std::regex_search(text, m, std::regex(R"(Requests per second:\s+([0-9.]+))")))
    result.requestsPerSecond = std::stod(m[1]);
  if (std::regex_search(text, m, std::regex(R"(\n\s+99%\s+([0-9]+))"))) result.p99Ms = std::stod(m[1]);
  if (std::regex_search(text, m, std::regex(R"(Failed requests:\s+([0-9]+))"))) result.failed = std::stol(m[1]);
  if (result.requestsPerSecond == 0) std::fprintf(stderr, "ab gave no result:\n%s\n", text.c_str());
  return result;
}

long residentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_GetvolumeAgainstBareServer(benchmark::State& state) {
  char home[] = "/tmp/oblanto-api-bench-XXXXXX";
  setenv("OBLANTO_HOME", mkdtemp(home), 1);
  settings::webservices_enabled.set(true);

  // The bare server: the same library, the same keep-alive, no delayed small writes, workers
  // enough, the same bytes.
  httplib::Server bare;
  bare.new_task_queue = [] { return new httplib::ThreadPool(64); };
  bare.set_keep_alive_max_count(100);
  bare.set_tcp_nodelay(true);
  bare.Get("/getvolume", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("100.0", "text/plain; charset=utf-8");
  });
  const int barePort = bare.bind_to_any_port("127.0.0.1");
  std::thread bareThread([&] { bare.listen_after_bind(); });

  // The player's own routes over a playback controller (without content).
  ManualPlaybackTimers timers;
  testing::RecordingComponentFactory factory;
  VolumeState volume;
  PlaybackEnvironment environment;
  environment.timers = &timers;
  environment.factory = &factory;
  environment.volumeState = &volume;
  MainPlayControl control(environment);
  PlayerApiControl player(control);
  WebService service({.port = 0, .address = "127.0.0.1"}, player);
  service.startServer();

  std::vector<double> ours, theirs, oursP99, theirsP99;
  long failed = 0;
  const long rssBefore = residentKiB();
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      const AbResult b = runAb(barePort);
      const AbResult o = runAb(service.port());
      theirs.push_back(b.requestsPerSecond);
      theirsP99.push_back(b.p99Ms);
      ours.push_back(o.requestsPerSecond);
      oursP99.push_back(o.p99Ms);
      failed += std::max(0L, o.failed);
    }
  }
  const long rssAfter = residentKiB();
  const double ratio = median(theirs) > 0 ? median(ours) / median(theirs) : 0;
  state.counters["api_rps"] = median(ours);
  state.counters["bare_rps"] = median(theirs);
  state.counters["api_p99_ms"] = median(oursP99);
  state.counters["bare_p99_ms"] = median(theirsP99);
  state.counters["ratio"] = ratio;
  state.counters["rss_growth_kib"] = static_cast<double>(rssAfter - rssBefore);
  std::printf("getvolume: API %.0f req/s (p99 %.0f ms), bare cpp-httplib %.0f req/s (p99 %.0f ms), ratio %.2f "
              "(target >= 0.80), failed %ld, RSS growth %ld KiB over %d requests\n",
              median(ours), median(oursP99), median(theirs), median(theirsP99), ratio, failed, rssAfter - rssBefore,
              kRounds * kRequests);

  service.stopServer();
  bare.stop();
  bareThread.join();
}
BENCHMARK(BM_GetvolumeAgainstBareServer)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace oblanto

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
