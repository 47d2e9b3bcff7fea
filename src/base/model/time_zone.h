#pragma once

#include <optional>
#include <string>

#include "base/model/clock.h"

namespace date {
class time_zone;
}

namespace oblanto {

// A broken-down wall-clock time in some time zone.
struct LocalDateTime {
  int year = 2000;
  int month = 1;   // 1...12
  int day = 1;     // 1...31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int weekday = 0;  // 0 = Sunday ... 6 = Saturday (filled in by conversions from a TimePoint)

  bool operator==(const LocalDateTime&) const = default;
};

// An IANA time zone. `current()` re-reads the system's zone on every call (the TZ variable, then
// /etc/localtime), so everything that asks for it follows a change of the system time zone.
class TimeZone {
 public:
  static TimeZone current();
  static TimeZone utc();
  static std::optional<TimeZone> named(const std::string& name);

  const std::string& name() const { return name_; }

  LocalDateTime toLocal(TimePoint t) const;
  // Wall-clock time back to an instant. A time skipped by a daylight-saving change moves forward
  // by the size of the gap; a repeated time takes its first occurrence.
  TimePoint fromLocal(const LocalDateTime& local) const;
  // Offset from UTC at the given instant.
  std::chrono::seconds offsetAt(TimePoint t) const;

  bool operator==(const TimeZone& other) const { return zone_ == other.zone_; }

 private:
  TimeZone(const date::time_zone* zone, std::string name) : zone_(zone), name_(std::move(name)) {}
  const date::time_zone* zone_;
  std::string name_;
};

}  // namespace oblanto
