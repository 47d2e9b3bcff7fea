/*
 * Builds and tears down the two places log lines end up, a rolling file and a console, and
 * registers both with the shared LogCenter. The sinks are kept here as well, so that later calls
 * can change, ask or drop the ones in use. Each function takes the same mutex, so setup, a change
 * of the console's levels and shutdown never overlap.
 */
#include "base/logging/logging_setup.h"

#include <spdlog/sinks/stdout_sinks.h>

#include <mutex>

#include "base/logging/log_center.h"
#include "base/logging/log_formatters.h"
#include "base/logging/rolling_log_file_sink.h"
#include "base/model/log_level.h"
#include "base/model/player_paths.h"

namespace oblanto {
namespace {

std::mutex setupMutex;
std::shared_ptr<RollingLogFileSink> fileSink;
std::shared_ptr<spdlog::sinks::sink> consoleSink;

}  // namespace

void configureLogging(const LoggingOptions& options) {
  std::lock_guard lock(setupMutex);
  auto& center = LogCenter::shared();
  // Sinks of an earlier call go first, so a second call replaces them instead of adding to them.
  center.removeAllSinks();

  const auto folder = options.folder.empty() ? logDirectory() : options.folder;
  // The file sink keeps a reference to this clock, so one passed in must outlive the sink.
  const Clock& clock = options.clock != nullptr ? *options.clock : SystemClock::shared();
  fileSink = std::make_shared<RollingLogFileSink>(folder, kBundleIdentifier, clock);
  fileSink->set_formatter(std::make_unique<FileLogFormatter>());
  center.addSink(fileSink, kAllLogLevels);

  consoleSink = options.console ? options.console : std::make_shared<spdlog::sinks::stderr_sink_mt>();
  consoleSink->set_formatter(std::make_unique<ConsoleLogFormatter>());
  center.addSink(consoleSink, options.advancedLogging ? kAllLogLevels : kErrorsAndWarnings);
  // What the start said before (the settings store's repairs among it) is written now, once.
  center.releaseEarlyLines();
}

void setAdvancedConsoleLogging(bool advancedLogging) {
  std::lock_guard lock(setupMutex);
  if (!consoleSink) return;
  auto& center = LogCenter::shared();
  center.flush();
  center.removeSink(consoleSink);
  center.addSink(consoleSink, advancedLogging ? kAllLogLevels : kErrorsAndWarnings);
}

void shutdownLogging() {
  std::lock_guard lock(setupMutex);
  LogCenter::shared().removeAllSinks();
  fileSink.reset();
  consoleSink.reset();
}

std::filesystem::path currentLogFile() {
  std::lock_guard lock(setupMutex);
  return fileSink ? fileSink->currentFile() : std::filesystem::path{};
}

bool loggingConfigured() {
  std::lock_guard lock(setupMutex);
  return fileSink != nullptr;
}

}  // namespace oblanto
