#pragma once

// The "HH:mm" texts of the order file (time slots, loop windows) put on a day.

#include <optional>
#include <string>
#include <string_view>

#include "base/model/clock.h"
#include "base/model/time_zone.h"

namespace oblanto {

// The time of the text on the calendar date that `day` has in GMT (`inGMT`) or in the zone,
// formed in the zone. The text is split at ":" (empty pieces dropped); fewer than two pieces, an
// hour outside 0...24 or a minute outside 0...59 (24 only as 24:00) form no date. A piece that is
// not a whole number counts as 0. With a name, a text that forms no date is logged under it.
std::optional<TimePoint> dateForTime(std::string_view text, TimePoint day, bool inGMT, const TimeZone& zone,
                                     const std::string* name = nullptr);

// Seconds since midnight of "HH:mm" or "HH:mm:ss"; unreadable pieces count 0, "" gives 0.
double secondsOfDay(std::string_view text);

}  // namespace oblanto
