// Downloads a content group of 200 files (1 KiB to 20 MiB, about 400 MB) from a local s3rver with
// the downloader and the same objects with curl, five at a time, followed by an fsync of curl's
// files (the downloader's writes are durable), twice, alternating which goes first; prints both
// throughputs and their ratio. Skipped with a message when the disk has less than 2 GB free.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "content/s3_client.h"
#include "content/s3_downloader.h"
#include "content/s3rver.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;

struct WaitingSink final : DownloadStatusSink {
  std::mutex mutex;
  std::condition_variable changed;
  std::int64_t finalState = -1;
  void reportTaskStatus(const ContentDownloadTask&, const std::string&, std::int64_t taskdone) override {
    if (taskdone == kTaskOpen) return;
    std::lock_guard lock(mutex);
    finalState = taskdone;
    changed.notify_all();
  }
  void removeDownloader(const std::string&) override {}
};

struct NoDelays final : DelayRunner {
  void after(std::chrono::milliseconds, std::function<void()> job) override { job(); }
};

// Flushes a file or folder to disk, as the downloader does for what it writes.
bool fsyncPath(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

std::vector<std::int64_t> groupSizes() {
  std::vector<std::int64_t> sizes;
  const double ratio = std::pow(20.0 * 1024, 1.0 / 199);
  for (int i = 0; i < 200; ++i) sizes.push_back(std::int64_t(1024 * std::pow(ratio, i)));
  return sizes;
}

void DownloadGroupAgainstCurl(benchmark::State& state) {
  testing::TempDir dir;
  auto space = fs::space(dir.path());
  if (space.available < 2'000'000'000ull) {
    state.SkipWithError("less than 2 GB free on the temporary folder's disk: skipped");
    return;
  }
  testing::S3rver server(dir / "s3", {"content"});
  if (!server.running()) {
    state.SkipWithError("s3rver did not start (scripts/install-test-tools installs it)");
    return;
  }
  auto credentials = std::make_shared<StaticS3CredentialsProvider>(TemporaryCredentials{"S3RVER", "S3RVER", "", {}});
  S3Client seed({"eu-central-1", credentials, server.endpoint(), std::chrono::seconds(60)});
  std::int64_t total = 0;
  std::vector<std::string> keys;
  auto sizes = groupSizes();
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    keys.push_back("cg/B/f" + std::to_string(i));
    seed.putObject("content", keys.back(), std::string(std::size_t(sizes[i]), char('a' + i % 26)));
    total += sizes[i];
  }
  seed.putObject("content", "cg/B/timestamp", "bench");

  // The downloader's files are durable when it reports the task done; curl's are followed by an
  // fsync of each file and of their folder, so both sides pay for durable writes.
  auto runOurs = [&]() -> std::pair<double, bool> {
    fs::remove_all(dir / "data");
    WaitingSink sink;
    auto shared = std::shared_ptr<WaitingSink>(&sink, [](WaitingSink*) {});
    NoDelays delays;
    SerialTasks chain("bench");
    S3Downloader::Environment env;
    env.s3Endpoint = server.endpoint();
    env.syncFolder = [&]() -> std::optional<fs::path> { return dir / "data" / "sync"; };
    env.liveFolder = [&]() -> std::optional<fs::path> { return dir / "data" / "live"; };
    env.sink = shared;
    env.delays = &delays;
    env.chain = &chain;
    env.credentials = [&](const std::string&) -> std::variant<std::shared_ptr<S3CredentialsProvider>, std::string> {
      return credentials;
    };
    ContentDownloadTask task;
    task.uuid = "bench";
    task.taskid = "B";
    task.definition = {"cg/B", "eu-central-1", "content", std::nullopt};
    auto made = S3Downloader::create(task, env);
    auto downloader = std::get<std::shared_ptr<S3Downloader>>(made);

    QElapsedTimer ours;
    ours.start();
    downloader->startDownload();
    {
      std::unique_lock lock(sink.mutex);
      sink.changed.wait_for(lock, std::chrono::minutes(10), [&] { return sink.finalState >= 0; });
    }
    const double seconds = ours.elapsed() / 1000.0;
    downloader.reset();
    return {seconds, sink.finalState == kTaskDone};
  };
  // curl, five transfers at a time, the same objects, then fsync.
  auto runCurl = [&]() -> std::pair<double, bool> {
    fs::remove_all(dir / "curl");
    fs::create_directories(dir / "curl");
    QStringList args{"-s", "-f", "-Z", "--parallel-max", "5", "--aws-sigv4", "aws:amz:eu-central-1:s3", "--user",
                     "S3RVER:S3RVER", "-H", "x-amz-content-sha256: UNSIGNED-PAYLOAD"};
    for (std::size_t i = 0; i < keys.size(); ++i)
      args << "-o" << QString::fromStdString((dir / "curl" / ("f" + std::to_string(i))).string())
           << QString::fromStdString(server.endpoint() + "/content/" + keys[i]);
    QElapsedTimer theirs;
    theirs.start();
    QProcess curl;
    curl.start("curl", args);
    const bool finished = curl.waitForFinished(600'000) && curl.exitCode() == 0;
    bool synced = true;
    for (std::size_t i = 0; i < keys.size(); ++i) synced = fsyncPath(dir / "curl" / ("f" + std::to_string(i))) && synced;
    synced = fsyncPath(dir / "curl") && synced;
    const double seconds = theirs.elapsed() / 1000.0;
    fs::remove_all(dir / "curl");
    return {seconds, finished && synced};
  };

  const double mb = double(total) / 1e6;
  double oursTotal = 0, curlTotal = 0;
  int runs = 0;
  for (auto _ : state) {
    // Alternate which side goes first, so neither always meets a cold or a warm server and disk.
    const bool oursFirst = runs % 2 == 0;
    std::pair<double, bool> ours, theirs;
    if (oursFirst) {
      ours = runOurs();
      theirs = runCurl();
    } else {
      theirs = runCurl();
      ours = runOurs();
    }
    ++runs;
    oursTotal += ours.first;
    curlTotal += theirs.first;
    std::printf("run %d (%s first), group of %zu files, %.1f MB: downloader %.2f s (%.1f MB/s), curl -Z x5 + fsync "
                "%.2f s (%.1f MB/s), ratio %.2f%s%s\n",
                runs, oursFirst ? "downloader" : "curl", keys.size(), mb, ours.first, mb / ours.first, theirs.first,
                mb / theirs.first, ours.first / theirs.first, ours.second ? "" : " [download did not finish]",
                theirs.second ? "" : " [curl or its fsync failed]");
  }
  state.counters["ours_MBps"] = mb * runs / oursTotal;
  state.counters["curl_MBps"] = mb * runs / curlTotal;
  state.counters["time_ratio"] = oursTotal / curlTotal;
  std::printf("over %d runs: ratio downloader / (curl + fsync) %.2f (target <= 1.2)\n", runs, oursTotal / curlTotal);
}
BENCHMARK(DownloadGroupAgainstCurl)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace oblanto

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
