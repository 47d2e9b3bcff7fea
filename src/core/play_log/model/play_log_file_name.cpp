/*
 * Builds the name of a day's file from the serial and the local day, refusing serials that cannot
 * safely be part of a path.
 */
#include "core/play_log/model/play_log_file_name.h"

#include "base/model/date_formatter.h"

namespace oblanto {

std::optional<std::string> playLogFileName(std::string_view serial, TimePoint now, const TimeZone& zone) {
  if (!serial.empty() && serial.front() == '.') return std::nullopt;
  if (serial.find("..") != std::string_view::npos) return std::nullopt;
  for (const char c : serial) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) return std::nullopt;
  }
  // An empty serial passes the checks and gives a name that starts with "-".
  std::string name(serial);
  name += '-';
  name += DateFormatter("yyyy-MM-dd", std::nullopt, zone).format(now);
  name += "_playLog.csv";
  return name;
}

}  // namespace oblanto
