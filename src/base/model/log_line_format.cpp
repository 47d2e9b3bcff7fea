/*
 * Turns a log record into one line of text for a file or the console. Both forms share the level
 * word and the shortened source name, but only the file line carries the date. Neither ends its
 * line with a line break.
 */
#include "base/model/log_line_format.h"

#include "base/model/date_formatter.h"
#include "base/model/log_level.h"

namespace oblanto {

std::string_view sourceFileName(std::string_view path) {
  if (auto slash = path.find_last_of("/\\"); slash != std::string_view::npos) {
    path.remove_prefix(slash + 1);
  }
  // Done after the folders are cut, so a dot in a folder name cannot match. Only the last
  // extension goes ("a.b.cpp" gives "a.b"), and a leading dot stays.
  if (auto dot = path.rfind('.'); dot != std::string_view::npos && dot > 0) {
    path = path.substr(0, dot);
  }
  return path;
}

std::string formatFileLine(const LogRecord& record) {
  // Never destroyed: the log writer formats lines while the program ends.
  static const DateFormatter& dateFormatter = *new DateFormatter("yyyy-MM-dd HH:mm:ss");
  std::string line = dateFormatter.format(record.timestamp);
  line += ' ';
  line += levelWord(record.flag);
  line += ": ";
  line += sourceFileName(record.sourceFile);
  line += " - ";
  line += record.text;
  return line;
}

std::string formatConsoleLine(const LogRecord& record) {
  std::string line{levelMark(record.flag)};
  line += ' ';
  line += levelWord(record.flag);
  line += ' ';
  line += sourceFileName(record.sourceFile);
  if (!record.function.empty()) {
    line += '.';
    line += record.function;
  }
  line += " - ";
  line += record.text;
  return line;
}

}  // namespace oblanto
