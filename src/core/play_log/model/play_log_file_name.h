#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/model/clock.h"
#include "base/model/time_zone.h"

namespace oblanto {

// The day's file: the serial number, "-", the local day "yyyy-MM-dd" of `now` and "_playLog.csv".
// nullopt when the serial could leave the folder or hide the file (a path separator, "..", a
// leading dot, a control character): such a serial never becomes part of a path.
std::optional<std::string> playLogFileName(std::string_view serial, TimePoint now, const TimeZone& zone);

}  // namespace oblanto
