#pragma once

#include <string>
#include <string_view>

#include "base/model/clock.h"

namespace oblanto {

// One log message as the two line formats read it.
struct LogRecord {
  std::string_view text;
  int flag = 0;
  TimePoint timestamp{};
  std::string_view sourceFile;  // as given at the call site: folders and extension are dropped
  std::string_view function;    // may be empty
};

// "/a/b/app_delegate.cpp" -> "app_delegate"
std::string_view sourceFileName(std::string_view path);

// "yyyy-MM-dd HH:mm:ss LEVEL: File - message", the date in the current local time zone.
std::string formatFileLine(const LogRecord& record);

// "<square> LEVEL File.function - message"; without a function only the file name.
std::string formatConsoleLine(const LogRecord& record);

}  // namespace oblanto
