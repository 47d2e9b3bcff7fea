#pragma once

#include <filesystem>
#include <memory>

#include <spdlog/sinks/sink.h>

#include "base/model/clock.h"

namespace oblanto {

struct LoggingOptions {
  std::filesystem::path folder;             // empty: logDirectory()
  const Clock* clock = nullptr;             // null: the system clock
  bool advancedLogging = false;             // the console takes every level, else errors and warnings
  std::shared_ptr<spdlog::sinks::sink> console;  // null: standard error
};

// Sets up the rolling file log (every level) and the console log (by advancedLogging). Call once
// at start-up; the lines logged before are written to them then.
void configureLogging(const LoggingOptions& options = {});

// Re-adds the console logger with the mask for the new value of advancedLogging.
void setAdvancedConsoleLogging(bool advancedLogging);

// Writes what is queued and detaches every logger (at the end of the process, or of a test).
void shutdownLogging();

// The file the file logger writes to now (empty before configureLogging() and until its first line).
std::filesystem::path currentLogFile();

// Whether configureLogging() has run (and shutdownLogging() not since): lines reach the loggers.
bool loggingConfigured();

}  // namespace oblanto
