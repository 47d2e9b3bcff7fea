// getmedia of a 200 MB media file through the local API of a controller against the bare
// cpp-httplib file server (its mount point) serving the same file, each fetched whole by curl
// from loopback in the same run, alternating. Prints MB/s of each and the ratio (target: at
// least 0.8).
//
//   build/release/bench/api/getmedia_bench

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "api/web_service.h"
#include "base/settings/settings.h"

namespace oblanto {
namespace {

// Measures how fast one large file comes out of the player's getmedia route compared with a plain
// static file server. The benchmark writes the file into a temporary directory, starts both
// servers on loopback ports and lets fetch() download from them in turn. A stub controller
// resolves the one content and media pair that the API URL asks for. The medians of the two speed
// lists give the ratio, which is reported but does not change the exit code.
constexpr std::uint64_t kFileBytes = 200ull << 20;
constexpr int kRounds = 5;

// A controller whose loaded group holds the one file.
class OneFileController final : public ApiPlayer {
 public:
  explicit OneFileController(std::filesystem::path folder) : folder_(std::move(folder)) {}
  MediaLookup mediaFile(const std::string& content, const std::string& media) override {
    MediaLookup lookup{true, std::nullopt};
    if (content == "cg" && media == "big") lookup.record = MediaFileRecord{folder_, "big.mp4", false};
    return lookup;
  }
  // The benchmark requests getmedia only, so the rest of the interface does nothing or answers
  // with false, an empty value or noDevice.
  bool play(const PlayRequest&) override { return false; }
  void stop(const ComponentSelector&, const std::string&) override {}
  void pause(const ComponentSelector&) override {}
  void resume(const ComponentSelector&) override {}
  void skip(const std::string&) override {}
  void previous(const std::string&) override {}
  void skipTo(const ComponentSelector&, double) override {}
  void videoSkip(double) override {}
  void sync(const std::string&, const std::optional<std::string>&) override {}
  void syncOff() override {}
  void syncOn() override {}
  void scheduler() override {}
  void setState(const nlohmann::json&) override {}
  bool sleep() override { return false; }
  void setVolume(const ComponentSelector&, float, double) override {}
  void changeVolume(const ComponentSelector&, float, double) override {}
  std::optional<float> volume(const ComponentSelector&) override { return std::nullopt; }
  void showNotification(const NotificationRecord&) override {}
  void rotate(double) override {}
  void setOpacity(const std::string&, float) override {}
  std::optional<float> opacity(const std::string&) override { return std::nullopt; }
  std::vector<std::string> adPlan(std::int64_t, bool) override { return {}; }
  std::optional<std::string> saveArrangement() override { return std::nullopt; }
  std::optional<MenuInformation> menuInformation(const std::string&, PlaylistLevel) override { return std::nullopt; }
  std::optional<std::filesystem::path> previewFile(const std::string&) override { return std::nullopt; }
  UsbReportOutcome writeUsbReport(std::int64_t, std::int64_t, const std::string&) override {
    return UsbReportOutcome::noDevice;
  }

 private:
  std::filesystem::path folder_;
};

// MB/s of one whole download, 0 when it failed or came short.
double fetch(const std::string& url) {
  // The single quotes keep the shell from reading the & in the getmedia query as its background
  // operator.
  const std::string command = "curl -s -o /dev/null -w '%{http_code} %{size_download} %{speed_download}' '" + url + "'";
  std::string out;
  // Reading the pipe blocks the calling thread until curl ends and no Qt events run meanwhile, so
  // the servers have to answer from other threads.
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    std::array<char, 256> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
    ::pclose(pipe);
  }
  int status = 0;
  unsigned long long size = 0;
  double speed = 0;
  // The exact size check catches a cut-off body that still came with status 200.
  if (std::sscanf(out.c_str(), "%d %llu %lf", &status, &size, &speed) != 3 || status != 200 || size != kFileBytes) {
    std::fprintf(stderr, "%s: %s\n", url.c_str(), out.c_str());
    return 0;
  }
  // curl reports bytes per second, so these are decimal megabytes: 1500000000 becomes 1500.
  return speed / 1e6;
}

// Sorts its own copy, so the caller's list keeps its order. Five values give the one at index 2;
// an even count gives the upper of the middle two.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_GetmediaAgainstBareFileServer(benchmark::State& state) {
  // mkdtemp overwrites the X characters in place, so this has to be a writable array.
  char home[] = "/tmp/oblanto-getmedia-bench-XXXXXX";
  const std::filesystem::path root = mkdtemp(home);
  setenv("OBLANTO_HOME", root.c_str(), 1);
  settings::webservices_enabled.set(false);
  settings::flingoType.set("controller");
  const auto media = root / "media";
  std::filesystem::create_directories(media);
  {
    // The enclosing block closes the stream, so the file is fully flushed before a server reads
    // it.
    std::ofstream out(media / "big.mp4", std::ios::binary);
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131);
    // Whole 1 MiB blocks are written, 200 of them. A kFileBytes that is no multiple of the block
    // would overshoot, and fetch() would reject every download.
    for (std::uint64_t written = 0; written < kFileBytes; written += block.size())
      out.write(block.data(), block.size());
  }

  httplib::Server bare;
  bare.set_mount_point("/", media.string());
  // Binding before the thread starts makes the chosen port known here; listen_after_bind() then
  // blocks its thread until stop().
  const int barePort = bare.bind_to_any_port("127.0.0.1");
  std::thread bareThread([&] { bare.listen_after_bind(); });

  OneFileController player(media);
  WebService service({.port = 0, .address = "127.0.0.1"}, player);
  service.startServer();
  const std::string ours = "http://127.0.0.1:" + std::to_string(service.port()) + "/getmedia?content=cg&media=big";
  const std::string theirs = "http://127.0.0.1:" + std::to_string(barePort) + "/big.mp4";

  std::vector<double> api, reference;
  for (auto _ : state) {
    fetch(ours);  // the page cache holds the file for both
    for (int round = 0; round < kRounds; ++round) {
      // A failed download enters as 0, so the median of five stays a real speed with up to two
      // failures.
      reference.push_back(fetch(theirs));
      api.push_back(fetch(ours));
    }
  }
  const double ratio = median(reference) > 0 ? median(api) / median(reference) : 0;
  state.counters["api_mb_s"] = median(api);
  state.counters["bare_mb_s"] = median(reference);
  state.counters["ratio"] = ratio;
  std::printf(
      "getmedia of 200 MB: API %.0f MB/s, bare cpp-httplib file server %.0f MB/s, ratio %.2f (target >= 0.80)\n",
      median(api), median(reference), ratio);

  service.stopServer();
  // stop() has to come before join(), which would otherwise wait forever on the listening thread.
  bare.stop();
  bareThread.join();
  std::filesystem::remove_all(root);
}
// One iteration is enough because the body repeats the downloads itself, kRounds times.
BENCHMARK(BM_GetmediaAgainstBareFileServer)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace oblanto

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
