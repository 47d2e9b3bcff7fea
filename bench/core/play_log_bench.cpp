#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "core/identity/serial_number.h"
#include "core/play_log/play_log_collector.h"
#include "platform/computer_name/computer_name.h"

namespace {

using namespace oblanto;
namespace fs = std::filesystem;

fs::path benchFolder(const char* name) {
  const fs::path folder = fs::temp_directory_path() / "oblanto-play-log-bench" / name;
  fs::remove_all(folder);
  fs::create_directories(folder / "playLogs");
  fs::create_directories(folder / "tmpFiles");
  return folder;
}

PlayLogCollector::Dependencies deps(const fs::path& folder) {
  PlayLogCollector::Dependencies d;
  d.playLogsFolder = [folder] { return std::optional(folder / "playLogs"); };
  d.tmpFolder = [folder] { return std::optional(folder / "tmpFiles"); };
  d.serialNumber = [] { return std::string("BENCH01"); };
  d.playerName = [] { return std::string("Bench Player"); };
  d.timeZone = TimeZone::named("Europe/Berlin");
  return d;
}

PlayFacts facts() {
  PlayFacts f;
  f.start = std::chrono::system_clock::now();
  f.contentGroup = PlayLogNode{"Retail Group Europe", "8f0c2d5e-1b7a-4d3e-9c61-2f4b8a7d9e01"};
  f.channel = PlayLogNode{"Main Channel", "c-1"};
  f.program = PlayLogNode{"Morning; Weekdays", "p-2"};
  f.composition = PlayLogNode{"Summer Sale 30%", "s-3"};
  f.estimatedDuration = 15;
  f.referenceId = "CAMPAIGN-2026-07";
  f.trigger = "";
  f.scheduler = "active";
  return f;
}

// What one play costs the thread that records it (the main thread): the record built and its
// row written to the file. fsync runs on the collector's own thread.
void BM_RecordOnePlay(benchmark::State& state) {
  const fs::path folder = benchFolder("record");
  PlayLogCollector collector(deps(folder));
  const PlayFacts f = facts();
  for (auto _ : state) collector.writePlayLogToFile(collector.makePlayLog(f));
  state.SetItemsProcessed(state.iterations());  // items/s = rows per second
}
BENCHMARK(BM_RecordOnePlay);

// The same with the player's own identity sources (the serial is read from the settings and the
// machine at every record, as the file name and the "Serial" column need it).
void BM_RecordOnePlayWithPlayerIdentity(benchmark::State& state) {
  const fs::path folder = benchFolder("identity");
  setenv("OBLANTO_HOME", (folder / "home").c_str(), 1);
  auto d = deps(folder);
  d.serialNumber = [] { return getSerialNumber(); };
  d.playerName = [] { return computerName(); };
  PlayLogCollector collector(d);
  const PlayFacts f = facts();
  for (auto _ : state) collector.writePlayLogToFile(collector.makePlayLog(f));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordOnePlayWithPlayerIdentity);

// The write alone, for a record built beforehand.
void BM_WriteOneRow(benchmark::State& state) {
  const fs::path folder = benchFolder("write");
  PlayLogCollector collector(deps(folder));
  const PlayLog log = collector.makePlayLog(facts());
  for (auto _ : state) collector.writePlayLogToFile(log);
  state.SetItemsProcessed(state.iterations());
  std::string row;
  CsvWriter(collector.csvEncodingConfig()).appendRow(row, log.columns());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * row.size()));
}
BENCHMARK(BM_WriteOneRow);

// Packing 35 day files of 2 MB each for upload (a worker's cost, not the main thread's).
void BM_ZipPlayLogs(benchmark::State& state) {
  const fs::path folder = benchFolder("zip");
  {
    PlayLogCollector collector(deps(folder));
    const PlayLog log = collector.makePlayLog(facts());
    std::string row;
    CsvWriter(collector.csvEncodingConfig()).appendRow(row, log.columns());
    std::string day;
    while (day.size() < 2 * 1024 * 1024) day += row;
    for (int i = 0; i < 35; ++i) {
      std::ofstream(folder / "playLogs" / ("BENCH01-2026-01-" + std::to_string(10 + i) + "_playLog.csv"),
                    std::ios::binary)
          << day;
    }
  }
  PlayLogCollector collector(deps(folder));
  for (auto _ : state) benchmark::DoNotOptimize(collector.zipPlayLogs());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 35 * 2 * 1024 * 1024);
}
BENCHMARK(BM_ZipPlayLogs)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
