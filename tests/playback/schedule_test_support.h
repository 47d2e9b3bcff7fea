#pragma once

#include <cstdio>
#include <string>

#include "base/model/time_zone.h"
#include "playback/model/schedule_type.h"

namespace oblanto::testing {

inline const TimeZone& berlin() {
  static const TimeZone zone = *TimeZone::named("Europe/Berlin");
  return zone;
}

// "2026-12-16 09:00:00.000" (seconds and milliseconds optional) as wall-clock time in `zone`.
inline TimePoint localTime(const std::string& text, const TimeZone& zone = berlin()) {
  LocalDateTime l;
  std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d.%d", &l.year, &l.month, &l.day, &l.hour, &l.minute, &l.second,
              &l.millisecond);
  return zone.fromLocal(l);
}

// A schedule for tests: days is a string of the weekday letters used, e.g. "MTWTF.." (Mon first).
inline ScheduleType schedule(std::string id, long long priority, const char* days, const char* from,
                             const char* to) {
  ScheduleType s;
  s.id = id;
  s.element = id + "-element";
  s.priority = priority;
  const std::string pattern = days;
  for (int i = 0; i < 7 && i < static_cast<int>(pattern.size()); ++i) {
    // Monday first in the pattern; LocalDateTime counts from Sunday.
    s.weekdays[static_cast<std::size_t>((i + 1) % 7)] = pattern[static_cast<std::size_t>(i)] != '.';
  }
  s.from = *parseTimeOfDay(from);
  s.to = *parseTimeOfDay(to);
  return s;
}

}  // namespace oblanto::testing
