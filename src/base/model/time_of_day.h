#pragma once

#include <optional>
#include <string_view>

#include "base/model/clock.h"
#include "base/model/time_zone.h"

namespace oblanto {

// A wall-clock time without a date. Daily windows are kept in this form and put on the date of
// each test, so they hold on every day and not only on the day they were read.
struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;

  auto operator<=>(const TimeOfDay&) const = default;

  // Parses a time of day by a date pattern such as "HH:mm:ss.SSS"; the whole text must match.
  static std::optional<TimeOfDay> parse(std::string_view text, std::string_view pattern);

  // This time on the calendar day of `day` in `zone`. A time skipped by a daylight-saving change
  // moves forward by the size of the gap; a repeated time takes its first occurrence.
  TimePoint onDayOf(TimePoint day, const TimeZone& zone) const;
};

}  // namespace oblanto
