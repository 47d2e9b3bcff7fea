// Writes play records in a loop for the kill test: play_log_kill_writer <folder> <round> <count>.
// Row i of round r carries "r:i" as its reference and a customer field whose length and awkward
// characters depend on i, so the checker can rebuild every expected row. After each row is
// written, "i" is printed on its own line. count < 0 writes until killed.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/logging/logging_setup.h"
#include "core/play_log/play_log_collector.h"

using namespace oblanto;

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::filesystem::path folder = argv[1];
  const std::string round = argv[2];
  const long count = std::strtol(argv[3], nullptr, 10);
  LoggingOptions logging;
  logging.folder = folder.parent_path() / "logs";
  configureLogging(logging);  // warnings reach standard error
  static const ManualClock clock(TimeZone::utc().fromLocal({2026, 12, 16, 12, 0, 0, 0}));
  PlayLogCollector::Dependencies deps;
  deps.playLogsFolder = [folder] { return std::optional(folder); };
  deps.tmpFolder = [folder] { return std::optional(folder.parent_path()); };
  deps.serialNumber = [] { return std::string("KILL"); };
  deps.playerName = [] { return std::string("Kill Test"); };
  deps.clock = &clock;
  deps.timeZone = TimeZone::utc();
  PlayLogCollector collector(deps);
  for (long i = 0; count < 0 || i < count; ++i) {
    PlayFacts facts;
    facts.start = clock.now();
    facts.composition = PlayLogNode{"Slide;" + std::to_string(i), "id-" + std::to_string(i)};
    facts.referenceId = round + ":" + std::to_string(i);
    facts.customerId = std::string(static_cast<size_t>((i * 131) % 5000), 'c') + "\"q\";\r\n" + std::to_string(i);
    facts.trigger = "touch";
    facts.scheduler = "active";
    collector.writePlayLogToFile(collector.makePlayLog(facts));
    std::printf("%ld\n", i);
    std::fflush(stdout);
  }
  return 0;
}
