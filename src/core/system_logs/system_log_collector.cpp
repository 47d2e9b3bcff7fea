/*
 * Queues records on one executor thread and hands the oldest to the heartbeat in batches, with a
 * JSON file as backup. A batch request first merges the file into the queue, then remembers what
 * it hands out without removing it. Confirmation deletes that batch from the queue and then the
 * file. After a failure nothing needs undoing, since the records are still queued and only have to
 * be saved. The queue and the last batch have no lock: their jobs run one after another on the
 * executor.
 */
#include "core/system_logs/system_log_collector.h"

#include <unordered_set>

#include "base/logging/log.h"
#include "base/logging/own_file.h"
#include "base/uuid.h"
#include "core/files/hb_file_management_helper.h"

namespace oblanto {
namespace {

// The stored logs at their most, far past what they take.
constexpr std::uintmax_t kMaxLogsFileBytes = 64 * 1024 * 1024;

}  // namespace

SystemLogCollector::SystemLogCollector(const Clock& clock) : clock_(clock) {}

// Stops the executor while the queue and the last batch still exist, since the remaining jobs use
// both.
SystemLogCollector::~SystemLogCollector() { executor_.stop(); }

SystemLogCollector& SystemLogCollector::shared() {
  static auto* collector = new SystemLogCollector;
  return *collector;
}

std::optional<std::filesystem::path> SystemLogCollector::logsFileLocation() {
  return HBFileManagementHelper::createFile("systemLogs.json", HBFileManagementHelper::tmpFilesDirectory());
}

void SystemLogCollector::addLog(std::string message, LogLevel severity, std::optional<std::string> component) {
  executor_.post([this, message = std::move(message), severity, component = std::move(component)]() mutable {
    // At 5000 records the oldest makes room, so the newest report is kept.
    if (logs_.size() >= maxNumOfStoredLogs) logs_.pop_front();
    const double millis = std::chrono::duration<double, std::milli>(clock_.now().time_since_epoch()).count();
    logs_.push_back(SystemLog{severity, std::move(message), std::move(component), millis, makeUuidV4()});
  });
}

void SystemLogCollector::readLogsFromFile() {
  const auto file = logsFileLocation();
  if (!file) return;
  const auto text = readOwnFile(*file, kMaxLogsFileBytes);
  if (!text || text->empty()) return;
  auto decoded = decodeSystemLogs(*text);
  if (!decoded) return;  // left as it is until the next confirmation removes it
  if (decoded->skipped > 0) {
    LOG_WARNING("Skipped {} unreadable saved system logs, kept {}", decoded->skipped, decoded->logs.size());
  }
  // Compares whole records, because a saved file usually repeats what is still queued. With 10
  // queued and the same 10 plus 2 others in the file, only the 2 are appended.
  std::unordered_set<SystemLog, SystemLogHash> known(logs_.begin(), logs_.end());
  for (auto& log : decoded->logs) {
    if (known.insert(log).second) logs_.push_back(std::move(log));
  }
}

std::optional<nlohmann::json> SystemLogCollector::getLogsToBeSentViaHeartbeat() {
  std::optional<nlohmann::json> result;
  executor_.postAndWait([&] {
    readLogsFromFile();
    const auto count = std::min(logs_.size(), maxLogsPerHeartbeat);
    if (count == 0) return;
    std::vector<SystemLog> batch(logs_.begin(), logs_.begin() + static_cast<std::ptrdiff_t>(count));
    // Parsing without exceptions yields a discarded value on failure, so the test below catches
    // it.
    auto parsed = nlohmann::json::parse(encodeSystemLogs(batch), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) {
      LOG_ERROR("Error trying to encode system logs");
      return;
    }
    // Set only once the batch is encoded, so a failed attempt leaves the earlier batch in place.
    lastSentLogs_ = std::move(batch);
    result = std::move(parsed);
  });
  return result;
}

void SystemLogCollector::cleanUpLogs() {
  executor_.postAndWait([&] {
    if (lastSentLogs_) {
      std::unordered_set<std::string> sent;
      for (const auto& log : *lastSentLogs_) sent.insert(log.uuid);
      // Matches by uuid, not position, because the queue may have changed during the request. With
      // 350 queued, 300 sent and 20 added since, 70 stay.
      std::erase_if(logs_, [&](const SystemLog& log) { return sent.count(log.uuid) > 0; });
      lastSentLogs_.reset();
    }
    const auto file = logsFileLocation();
    if (!file) return;
    if (!HBFileManagementHelper::removeItem(*file)) LOG_WARNING("Failed to remove old system logs");
  });
}

void SystemLogCollector::saveUnsentLogs() {
  executor_.post([this] { writeLogsToFile(); });
}

void SystemLogCollector::saveUnsentLogsAndWait() {
  executor_.postAndWait([this] { writeLogsToFile(); });
}

void SystemLogCollector::writeLogsToFile() {
  const std::vector<SystemLog> copy(logs_.begin(), logs_.end());
  // An empty queue leaves an existing file as it is.
  if (copy.empty()) return;
  LOG_INFO("Writing unsent system logs to file");
  const auto file = logsFileLocation();
  if (!file) return;
  writeLogs(copy, *file);
}

void SystemLogCollector::writeLogs(const std::vector<SystemLog>& logs, const std::filesystem::path& file) {
  std::string bytes;
  try {
    bytes = encodeSystemLogs(logs);
  } catch (const std::exception&) {
    LOG_WARNING("Failed to encode system logs to JSON data.");
    return;
  }
  if (!HBFileManagementHelper::write(bytes, file)) LOG_WARNING("Could not write system logs to file");
}

std::vector<SystemLog> SystemLogCollector::queuedLogs() {
  std::vector<SystemLog> copy;
  executor_.postAndWait([&] { copy.assign(logs_.begin(), logs_.end()); });
  return copy;
}

std::optional<std::vector<SystemLog>> SystemLogCollector::lastSentLogs() {
  std::optional<std::vector<SystemLog>> copy;
  executor_.postAndWait([&] { copy = lastSentLogs_; });
  return copy;
}

}  // namespace oblanto
