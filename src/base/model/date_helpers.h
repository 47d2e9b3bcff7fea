#pragma once

#include <optional>
#include <string>

#include "base/model/clock.h"
#include "base/model/date_formatter.h"

namespace oblanto {

// A formatter with the given pattern, the current moment as default date and the system's zone.
DateFormatter makeDateFormatter(const std::string& pattern);

// Shared formatters, made once on first use: "HH:mm:ss.SSS", "hh:mm a", "yyyy-MM-dd'T'HH:mm:ss.SSS".
// Pass the default date explicitly (usually now) when parsing a time of day.
const DateFormatter& timeMillisFormatter();
const DateFormatter& hourMinuteFormatter();
const DateFormatter& timestampFormatter();

// "monday" ... "sunday" in the current time zone, whatever the user's language.
std::string weekdayName(TimePoint date);
std::string weekdayName(TimePoint date, const TimeZone& zone);

// Same calendar day, month and year in the current time zone.
bool isSameDay(TimePoint a, TimePoint b);
bool isSameDay(TimePoint a, TimePoint b, const TimeZone& zone);

// Within the closed range between the two bounds, in either order; false when a bound is missing.
bool isBetween(TimePoint date, std::optional<TimePoint> first, std::optional<TimePoint> second);

}  // namespace oblanto
