/*
 * Renders spdlog messages as the program's own lines: each message is turned back into a record,
 * formatted for file or console, and appended to spdlog's buffer with a newline. The two level
 * mappings mirror each other, so each of the five single flags survives the trip through spdlog.
 * The formatters hold no state, so a clone is simply a new object.
 */
#include "base/logging/log_formatters.h"

#include <spdlog/details/log_msg.h>

#include "base/model/log_line_format.h"

namespace oblanto {
namespace {

LogRecord recordOf(const spdlog::details::log_msg& msg) {
  LogRecord record;
  record.text = std::string_view(msg.payload.data(), msg.payload.size());
  record.flag = toLogFlag(msg.level);
  record.timestamp = std::chrono::time_point_cast<TimePoint::duration>(msg.time);
  // A message logged without a source location carries null pointers here; they become empty text.
  record.sourceFile = msg.source.filename != nullptr ? msg.source.filename : "";
  record.function = msg.source.funcname != nullptr ? msg.source.funcname : "";
  return record;
}

void appendLine(const std::string& line, spdlog::memory_buf_t& dest) {
  dest.append(line.data(), line.data() + line.size());
  dest.push_back('\n');
}

}  // namespace

spdlog::level::level_enum toSpdlogLevel(int flag) {
  switch (flag) {
    case 1: return spdlog::level::err;
    case 2: return spdlog::level::warn;
    case 4: return spdlog::level::info;
    case 8: return spdlog::level::debug;
    // Besides 16, a combined flag such as 3 lands here and comes back as 16.
    default: return spdlog::level::trace;
  }
}

int toLogFlag(spdlog::level::level_enum level) {
  switch (level) {
    // No flag maps to critical, so it shares 1 with err.
    case spdlog::level::critical:
    case spdlog::level::err: return 1;
    case spdlog::level::warn: return 2;
    case spdlog::level::info: return 4;
    case spdlog::level::debug: return 8;
    default: return 16;
  }
}

void FileLogFormatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) {
  appendLine(formatFileLine(recordOf(msg)), dest);
}

std::unique_ptr<spdlog::formatter> FileLogFormatter::clone() const { return std::make_unique<FileLogFormatter>(); }

void ConsoleLogFormatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) {
  appendLine(formatConsoleLine(recordOf(msg)), dest);
}

std::unique_ptr<spdlog::formatter> ConsoleLogFormatter::clone() const {
  return std::make_unique<ConsoleLogFormatter>();
}

}  // namespace oblanto
