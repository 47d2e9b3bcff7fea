/*
 * Does its day arithmetic on a count of days since 1970, which leaves month lengths and leap years
 * to the date library, while the zone alone settles local dates and midnights.
 */
#include "ads/model/calendar_day.h"

#include <date/date.h>

namespace oblanto {
namespace {

date::sys_days daysOf(const CalendarDay& d) {
  return date::sys_days{date::year{d.year} / static_cast<unsigned>(d.month) / static_cast<unsigned>(d.day)};
}

}  // namespace

CalendarDay CalendarDay::of(TimePoint moment, const TimeZone& zone) {
  const LocalDateTime local = zone.toLocal(moment);
  return {local.year, local.month, local.day};
}

CalendarDay CalendarDay::plusDays(int days) const {
  // 31 January plus 1 becomes 1 February; a negative count goes back.
  const date::year_month_day ymd{daysOf(*this) + date::days{days}};
  return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

TimePoint CalendarDay::start(const TimeZone& zone) const {
  LocalDateTime local;
  local.year = year;
  local.month = month;
  local.day = day;
  return zone.fromLocal(local);
}

TimePoint CalendarDay::gmtMidnight() const { return TimePoint{daysOf(*this).time_since_epoch()}; }

// The library counts Sunday as 0 and Saturday as 6, so Thursday, 4, becomes 5.
int CalendarDay::weekday() const { return static_cast<int>(date::weekday{daysOf(*this)}.c_encoding()) + 1; }

}  // namespace oblanto
