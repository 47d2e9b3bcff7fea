#include <benchmark/benchmark.h>

#include <spdlog/sinks/null_sink.h>

#include <filesystem>

#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "base/logging/logging_setup.h"
#include "core/system_logs/start_system_logs.h"

namespace {

// What a cloud report costs the calling thread: the local line is queued for the log writer and
// the record for the collector's thread; neither waits for the disk.
void BM_CloudLogNotice(benchmark::State& state) {
  static const auto folder = std::filesystem::temp_directory_path() / "oblanto-cloud-log-bench";
  static oblanto::SystemLogCollector collector;
  static const bool configured = [] {
    oblanto::LoggingOptions options;
    options.folder = folder;
    options.console = std::make_shared<spdlog::sinks::null_sink_mt>();
    oblanto::configureLogging(options);
    oblanto::startSystemLogs(collector);
    return true;
  }();
  benchmark::DoNotOptimize(configured);
  for (auto _ : state) oblanto::DDLogCloud("sync master went silent", oblanto::LogLevel::notice, "sync");
  collector.drain();
  oblanto::log::flush();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CloudLogNotice);

}  // namespace
