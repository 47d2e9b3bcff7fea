#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace oblanto::system_time_zone {

// The places a Linux system names its time zone, read raw, each at every call so that a change
// shows at once; the caller makes a zone name of them. Absent sources give nullopt.

// The TZ variable, when set and not empty.
std::optional<std::string> tzVariable();
// Where the local-time link points (a path into the zoneinfo database).
std::optional<std::string> localtimeTarget(const std::filesystem::path& link = "/etc/localtime");
// The first word of the time zone file (Debian's older record of the zone name).
std::optional<std::string> timezoneFileName(const std::filesystem::path& file = "/etc/timezone");

}  // namespace oblanto::system_time_zone
