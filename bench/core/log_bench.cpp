/*
 * Measures formatting one fixed record into a file line, and separately a whole log call as its
 * calling thread feels it. The call benchmark configures logging into a temporary folder first and
 * flushes after the timed loop, so draining the queued lines is not counted.
 */
#include <benchmark/benchmark.h>

#include <filesystem>

#include "base/logging/log.h"
#include "base/logging/logging_setup.h"
#include "base/model/log_line_format.h"

namespace {

void BM_FormatFileLine(benchmark::State& state) {
  const oblanto::LogRecord record{"device is reachable via wifi", 4, std::chrono::system_clock::now(),
                                  "/src/app/network_path.cpp", "pathUpdate"};
  for (auto _ : state) benchmark::DoNotOptimize(oblanto::formatFileLine(record));
}
BENCHMARK(BM_FormatFileLine);

// What a log call costs the calling thread (the file is written by the background writer).
void BM_LogInfoCall(benchmark::State& state) {
  static const auto folder = std::filesystem::temp_directory_path() / "oblanto-log-bench";
  // A static initialiser runs once, although the library may call this function repeatedly with
  // growing iteration counts.
  static const bool configured = [] {
    oblanto::LoggingOptions options;
    options.folder = folder;
    oblanto::configureLogging(options);
    return true;
  }();
  benchmark::DoNotOptimize(configured);
  int i = 0;
  for (auto _ : state) LOG_INFO("benchmark line {}", ++i);
  oblanto::log::flush();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogInfoCall);

}  // namespace
