/*
 * Builds date formatters and answers calendar questions about instants. The overloads without a
 * zone read the current one once and pass it on, so both dates of a comparison are judged in the
 * same zone. The order of instants needs no zone and is compared directly.
 */
#include "base/model/date_helpers.h"

#include <algorithm>

#include "base/text.h"

namespace oblanto {

DateFormatter makeDateFormatter(const std::string& pattern) {
  return DateFormatter(pattern, std::chrono::system_clock::now());
}

const DateFormatter& timeMillisFormatter() {
  // A default date is frozen here at the first call, so later parses that rely on it still land on
  // that day.
  static const DateFormatter formatter = makeDateFormatter("HH:mm:ss.SSS");
  return formatter;
}

const DateFormatter& hourMinuteFormatter() {
  static const DateFormatter formatter = makeDateFormatter("hh:mm a");
  return formatter;
}

const DateFormatter& timestampFormatter() {
  static const DateFormatter formatter("yyyy-MM-dd'T'HH:mm:ss.SSS");
  return formatter;
}

std::string weekdayName(TimePoint date) { return weekdayName(date, TimeZone::current()); }

std::string weekdayName(TimePoint date, const TimeZone& zone) {
  return lowerAscii(DateFormatter("EEEE", std::nullopt, zone).format(date));
}

bool isSameDay(TimePoint a, TimePoint b) { return isSameDay(a, b, TimeZone::current()); }

bool isSameDay(TimePoint a, TimePoint b, const TimeZone& zone) {
  // 23:30 and 00:30 UTC are different days in UTC but the same day at UTC+2 (01:30 and 02:30).
  const LocalDateTime la = zone.toLocal(a);
  const LocalDateTime lb = zone.toLocal(b);
  return la.year == lb.year && la.month == lb.month && la.day == lb.day;
}

bool isBetween(TimePoint date, std::optional<TimePoint> first, std::optional<TimePoint> second) {
  if (!first || !second) return false;
  const TimePoint lower = std::min(*first, *second);
  const TimePoint upper = std::max(*first, *second);
  return lower <= date && date <= upper;
}

}  // namespace oblanto
