// getvolume through the local API (the player's own routes over a playback controller) against a
// bare cpp-httplib server answering the same bytes, each driven by `ab -k` in the same run,
// alternating, at the most connections one caller may hold open (an integrator's system) and at
// 50. Prints per concurrency the requests per second and the p99 in milliseconds (min / median /
// max over the rounds), the ratio round by round (target: at least 0.8), the failed requests and
// the resident memory's growth. A request that failed or was not answered 200 fails the run: a
// ratio of requests per second counts nothing when the server turned requests away.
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

#include "api/http_api_server.h"
#include "api/player_api_control.h"
#include "api/web_service.h"
#include "base/settings/settings.h"
#include "core/volume/volume_state.h"
#include "machine_load.h"
#include "playback/main_play_control.h"
#include "playback/playback_timers.h"
#include "round_figures.h"
#include "support/recording_component_factory.h"

namespace oblanto {
namespace {

bool runFailed = false;

constexpr int kRequests = 50000;
constexpr int kRounds = 3;
// The most connections one address may keep open, and 50.
constexpr std::array<int, 2> kConcurrencies = {static_cast<int>(HttpApiServer::kMaxConnectionsPerAddress), 50};

struct AbResult {
  double requestsPerSecond = 0;
  double p99Ms = 0;
  long failed = -1;  // failed requests and answers other than 2xx; -1 when ab said nothing
};

// Runs ab while the main thread keeps serving its queue.
AbResult runAb(int port, int concurrency) {
  const std::string command = "ab -q -k -c " + std::to_string(concurrency) + " -n " + std::to_string(kRequests) +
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
  if (result.failed >= 0 && std::regex_search(text, m, std::regex(R"(Non-2xx responses:\s+([0-9]+))")))
    result.failed += std::stol(m[1]);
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

  struct Figures {
    std::vector<double> ours, theirs, oursP99, theirsP99, ratios;
    long oursFailed = 0, theirsFailed = 0;
  };
  std::array<Figures, kConcurrencies.size()> figures;
  const long rssBefore = residentKiB();
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      for (std::size_t c = 0; c < kConcurrencies.size(); ++c) {
        Figures& f = figures[c];
        const AbResult b = runAb(barePort, kConcurrencies[c]);
        const AbResult o = runAb(service.port(), kConcurrencies[c]);
        f.theirs.push_back(b.requestsPerSecond);
        f.theirsP99.push_back(b.p99Ms);
        f.ours.push_back(o.requestsPerSecond);
        f.oursP99.push_back(o.p99Ms);
        f.ratios.push_back(b.requestsPerSecond > 0 ? o.requestsPerSecond / b.requestsPerSecond : 0);
        // A run ab could not read counts as all its requests failed.
        f.theirsFailed += b.failed < 0 ? kRequests : b.failed;
        f.oursFailed += o.failed < 0 ? kRequests : o.failed;
      }
    }
  }
  const long rssAfter = residentKiB();
  bool failed = false;
  for (std::size_t c = 0; c < kConcurrencies.size(); ++c) {
    const Figures& f = figures[c];
    const std::string at = "_c" + std::to_string(kConcurrencies[c]);
    state.counters["api_rps" + at] = median(f.ours);
    state.counters["bare_rps" + at] = median(f.theirs);
    state.counters["ratio" + at] = median(f.ratios);
    state.counters["api_failed" + at] = static_cast<double>(f.oursFailed);
    std::printf("getvolume at %d connections, %d rounds of %d requests (min / median / max): API %s req/s (p99 %s "
                "ms), bare cpp-httplib %s req/s (p99 %s ms); ratio %s (target >= 0.80: %s); failed requests: API "
                "%ld, bare %ld\n",
                kConcurrencies[c], kRounds, kRequests, bench::spreadOf(f.ours, "%.0f").c_str(),
                bench::spreadOf(f.oursP99, "%.0f").c_str(), bench::spreadOf(f.theirs, "%.0f").c_str(),
                bench::spreadOf(f.theirsP99, "%.0f").c_str(), bench::spreadOf(f.ratios, "%.2f").c_str(),
                median(f.ratios) >= 0.8 ? "met" : "MISSED", f.oursFailed, f.theirsFailed);
    failed = failed || f.oursFailed > 0 || f.theirsFailed > 0;
  }
  state.counters["rss_growth_kib"] = static_cast<double>(rssAfter - rssBefore);
  std::printf("RSS growth %ld KiB over %zu requests; load average %.1f\n", rssAfter - rssBefore,
              kConcurrencies.size() * kRounds * kRequests, bench::loadAverage());
  if (failed) {
    state.SkipWithError("requests failed: the ratio measures nothing");
    runFailed = true;
  }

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
  return oblanto::runFailed ? 1 : 0;
}
