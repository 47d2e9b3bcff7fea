/*
 * Sends a report down two paths: a line to the shared log center, then the report itself to one
 * process-wide handler. A caller can also take the second path alone, where a report is dropped if
 * no handler is set. The handler pointer is the state shared between threads, guarded by a mutex
 * that is released before the handler runs.
 */
#include "base/logging/cloud_log.h"

#include <memory>
#include <mutex>

#include "base/logging/log_center.h"
#include "base/text.h"

namespace oblanto {
namespace {

std::mutex handlerMutex;
std::shared_ptr<const CloudLogHandler> handler;

}  // namespace

std::string_view toString(LogLevel level) {
  switch (level) {
    case LogLevel::notice: return "notice";
    case LogLevel::failure: return "failure";
    case LogLevel::alert: return "alert";
  }
  return "notice";
}

std::optional<LogLevel> logLevelFromString(std::string_view text) {
  if (text == "notice") return LogLevel::notice;
  if (text == "failure") return LogLevel::failure;
  if (text == "alert") return LogLevel::alert;
  return std::nullopt;
}

void setCloudLogHandler(CloudLogHandler newHandler) {
  std::lock_guard lock(handlerMutex);
  // An empty function is stored as null, so the null check before the call also rules out calling
  // an empty std::function.
  handler = newHandler ? std::make_shared<const CloudLogHandler>(std::move(newHandler)) : nullptr;
}

void DDLogCloud(const std::string& message, LogLevel level, std::optional<std::string> componentName,
                bool ignoreAtStart, bool ignoreWhileSleeping) {
  // The local line names the collector as its source, whoever reports.
  LogCenter::shared().write(level == LogLevel::notice ? 2 : 1, message, "LogCollector", "DDLogCloud", 0);
  sendCloudReport(message, level, std::move(componentName), ignoreAtStart, ignoreWhileSleeping);
}

void sendCloudReport(const std::string& message, LogLevel level, std::optional<std::string> componentName,
                     bool ignoreAtStart, bool ignoreWhileSleeping) {
  // This copy keeps the handler alive while it runs, even if another thread replaces it meanwhile.
  // Calling it outside the lock lets a handler report or set a new handler without deadlock.
  std::shared_ptr<const CloudLogHandler> current;
  {
    std::lock_guard lock(handlerMutex);
    current = handler;
  }
  // Reports may quote outside text (file names, server answers); the heartbeat carries them as JSON.
  if (componentName) componentName = validUtf8(*componentName);
  if (current)
    (*current)(CloudLogReport{validUtf8(message), level, std::move(componentName), ignoreAtStart, ignoreWhileSleeping});
}

}  // namespace oblanto
