#include "base/model/time_of_day.h"

#include <string>

#include "base/model/date_formatter.h"

namespace oblanto {

std::optional<TimeOfDay> TimeOfDay::parse(std::string_view text, std::string_view pattern) {
  // Read in UTC on a fixed date, so no zone rule can shift the fields.
  const DateFormatter formatter{std::string(pattern), TimePoint{}, TimeZone::utc()};
  const auto parsed = formatter.parse(text);
  if (!parsed) return std::nullopt;
  const LocalDateTime l = TimeZone::utc().toLocal(*parsed);
  return TimeOfDay{l.hour, l.minute, l.second, l.millisecond};
}

TimePoint TimeOfDay::onDayOf(TimePoint day, const TimeZone& zone) const {
  LocalDateTime l = zone.toLocal(day);
  l.hour = hour;
  l.minute = minute;
  l.second = second;
  l.millisecond = millisecond;
  return zone.fromLocal(l);
}

}  // namespace oblanto
