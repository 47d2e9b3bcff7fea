#pragma once

#include "base/model/clock.h"
#include "base/model/time_zone.h"

namespace oblanto {

// A date of the calendar, without a time or a zone: the day an ad plan is made for.
struct CalendarDay {
  int year = 1970;
  int month = 1;  // 1...12
  int day = 1;    // 1...31

  // The local date of the moment in the zone.
  static CalendarDay of(TimePoint moment, const TimeZone& zone);

  CalendarDay plusDays(int days) const;
  // The first moment of the day in the zone (local midnight, or the first time after a gap).
  TimePoint start(const TimeZone& zone) const;
  // 00:00 GMT of this date: what the booking dates and the day's seed are taken against.
  TimePoint gmtMidnight() const;
  // 1 Sunday ... 7 Saturday.
  int weekday() const;

  auto operator<=>(const CalendarDay&) const = default;
};

}  // namespace oblanto
