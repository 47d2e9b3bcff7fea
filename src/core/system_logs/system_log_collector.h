#pragma once

// The queue of system logs waiting for the management server: an actor whose work runs in order
// on its own thread. The heartbeat loop uses it like this:
//
//   auto batch = collector.getLogsToBeSentViaHeartbeat();  // at most 300, oldest first, or none
//   if (batch) body["log"] = *batch;
//   ... after the server answered successfully:  collector.cleanUpLogs();
//   ... after the request failed:                collector.saveUnsentLogs();
//
// The blocking calls wait for the actor and must not be made from the actor's own jobs. Unsent
// records survive restarts in "tmpFiles/systemLogs.json".

#include <nlohmann/json.hpp>

#include <chrono>
#include <deque>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/model/clock.h"
#include "base/serial_executor.h"
#include "core/system_logs/system_log.h"

namespace oblanto {

class SystemLogCollector {
 public:
  static constexpr std::size_t maxNumOfStoredLogs = 5000;
  static constexpr std::size_t maxLogsPerHeartbeat = 300;

  explicit SystemLogCollector(const Clock& clock = SystemClock::shared());
  ~SystemLogCollector();  // runs what is queued (a pending save included), then stops

  // The player's collector; lives to the end of the process (never destroyed, so that a late
  // report from another thread finds it).
  static SystemLogCollector& shared();

  // Appends a record stamped with the time it reaches the actor; returns at once.
  void addLog(std::string message, LogLevel severity, std::optional<std::string> component = std::nullopt);

  // Merges the saved file into the queue and answers its oldest records (at most 300) as JSON
  // values, remembered as the batch awaiting confirmation; none when there is nothing to send.
  std::optional<nlohmann::json> getLogsToBeSentViaHeartbeat();

  // The server has the last batch: drop its records from the queue and remove the saved file.
  void cleanUpLogs();

  // Writes the whole queue to the file in the background; returns at once.
  void saveUnsentLogs();
  // The same, waiting for the write (at termination and before the player restarts itself).
  void saveUnsentLogsAndWait();

  // "systemLogs.json" in "tmpFiles", created empty when missing; none without the folder.
  static std::optional<std::filesystem::path> logsFileLocation();

  // What the queue holds now (after everything posted before).
  std::vector<SystemLog> queuedLogs();
  std::optional<std::vector<SystemLog>> lastSentLogs();
  void drain() { executor_.drain(); }

 private:
  void readLogsFromFile();
  void writeLogsToFile();
  void writeLogs(const std::vector<SystemLog>& logs, const std::filesystem::path& file);

  const Clock& clock_;
  // Touched only by jobs of the executor.
  std::deque<SystemLog> logs_;
  std::optional<std::vector<SystemLog>> lastSentLogs_;
  SerialExecutor executor_{"system-logs"};
};

}  // namespace oblanto
