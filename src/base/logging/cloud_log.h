#pragma once

// The cloud-log call: a report that the management server must see. It always writes the local
// line (failure and alert as errors, notice as a warning) and hands the report to the system-log
// collector, which applies the sleep and start-up rules and queues it for the next heartbeat.
// Safe to call from any thread; it never waits for disk or network.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace oblanto {

enum class LogLevel { notice, failure, alert };

// "notice", "failure", "alert"
std::string_view toString(LogLevel level);
std::optional<LogLevel> logLevelFromString(std::string_view text);

struct CloudLogReport {
  std::string message;
  LogLevel level = LogLevel::notice;
  std::optional<std::string> componentName;
  bool ignoreAtStart = false;
  bool ignoreWhileSleeping = false;
};

// Where reports go after the local line; set once by the system-log collector at start-up.
// Without a handler, reports are logged locally only.
using CloudLogHandler = std::function<void(CloudLogReport)>;
void setCloudLogHandler(CloudLogHandler handler);

void DDLogCloud(const std::string& message, LogLevel level, std::optional<std::string> componentName = std::nullopt,
                bool ignoreAtStart = false, bool ignoreWhileSleeping = false);

// The report alone, for a caller whose own local line already says what failed and why.
void sendCloudReport(const std::string& message, LogLevel level,
                     std::optional<std::string> componentName = std::nullopt, bool ignoreAtStart = false,
                     bool ignoreWhileSleeping = false);

}  // namespace oblanto
