/*
 * Splits each line at its first "=" and unquotes the value, skipping comments and lines without a
 * key. When a key repeats, the later line wins.
 */
#include "monitoring/model/os_release.h"

#include "base/text.h"

namespace oblanto {

std::map<std::string, std::string> parseOsRelease(std::string_view text) {
  std::map<std::string, std::string> fields;
  for (std::string_view line : textLines(text)) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t eq = line.find('=');
    if (line.empty() || line.front() == '#' || eq == std::string_view::npos || eq == 0) continue;
    std::string_view raw = line.substr(eq + 1);
    std::string value;
    if (!raw.empty() && (raw.front() == '"' || raw.front() == '\'')) {
      const char quote = raw.front();
      // Stops at the matching quote and ignores what follows it; without one, the rest of the line
      // is taken.
      for (std::size_t i = 1; i < raw.size() && raw[i] != quote; ++i) {
        // A backslash escapes only within double quotes; in single quotes it is an ordinary
        // character.
        if (quote == '"' && raw[i] == '\\' && i + 1 < raw.size()) ++i;
        value += raw[i];
      }
    } else {
      value = std::string(raw);
    }
    fields[std::string(line.substr(0, eq))] = value;
  }
  return fields;
}

}  // namespace oblanto
