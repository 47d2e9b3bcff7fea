#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

#include "base/model/clock.h"
#include "base/model/time_zone.h"

namespace oblanto {

// "monday" ... "sunday": the week, Monday first.
enum class Weekday { monday, tuesday, wednesday, thursday, friday, saturday, sunday };

// One scheduled weekday of the weekly power schedule; times are "HH:mm" local time.
struct OnOffScheduleDay {
  enum class OffMethod { shutdown, restart, sleep, none };
  Weekday day = Weekday::monday;
  std::optional<std::string> onTime;
  std::optional<std::string> offTime;
  OffMethod offMethod = OffMethod::none;
  bool operator==(const OnOffScheduleDay&) const = default;
};

std::string weekdayRawValue(Weekday day);
std::optional<Weekday> weekdayFromRawValue(const std::string& text);
// The power tool's letter: M T W R F S U; "" for a text that is no weekday name.
std::string pmSetWeekdayLetter(const std::string& weekdayName);
std::string offMethodRawValue(OnOffScheduleDay::OffMethod method);

// The days of the schedule file's object (keys "<weekday>fromon", "from", "tomode", "to"), in
// week order. A time that is not "HH:mm" drops its whole day, with a log line: the times go to
// root commands and an odd time must not become a power event.
std::vector<OnOffScheduleDay> parseSchedules(const nlohmann::json& object);

// The schedule's questions, asked at one moment in one time zone.
class OnOffScheduleClock {
 public:
  OnOffScheduleClock(TimePoint now, TimeZone zone) : now_(now), zone_(std::move(zone)) {}

  std::string todayName() const;
  const OnOffScheduleDay* todaySchedule(const std::vector<OnOffScheduleDay>& list) const;
  // Today at the record's on (or off) time, second 0; none without that time.
  std::optional<TimePoint> todayDate(const OnOffScheduleDay& day, bool onTime) const;
  // Whether "HH:mm" lies after the current minute (equal counts as passed).
  bool isLaterThanNow(const std::string& hhmm) const;
  // The record of the next on (or off) event.
  std::optional<OnOffScheduleDay> nextScheduleDay(const std::vector<OnOffScheduleDay>& list, bool onTime) const;
  // The date of the next on (or off) event: today when still ahead, else up to 7 days on.
  std::optional<TimePoint> nextDate(const std::vector<OnOffScheduleDay>& list, bool onTime) const;
  // The power tool's arguments of the repeating events: "wakeorpoweron", days, "HH:mm:00" and
  // method, day, "HH:mm:00".
  std::optional<std::vector<std::string>> onTimesArguments(const std::vector<OnOffScheduleDay>& list) const;
  std::optional<std::vector<std::string>> offTimesArguments(const std::vector<OnOffScheduleDay>& list) const;
  TimePoint now() const { return now_; }

 private:
  TimePoint now_;
  TimeZone zone_;
};

// The letters of the records that have the chosen time, in list order ("MTWRF").
std::string pmSetWeekdays(const std::vector<OnOffScheduleDay>& list, bool onTime);

// What one application of the schedule does to the machine: the next wake (the real-time
// clock's alarm), the next off event (its method and date) and the arguments they stand for.
struct OnOffPlan {
  std::optional<std::vector<std::string>> onArguments;
  std::optional<std::vector<std::string>> offArguments;
  std::optional<TimePoint> wakeAt;
  std::optional<OnOffScheduleDay::OffMethod> offMethod;
  std::optional<TimePoint> offAt;
};
OnOffPlan planOnOffSchedule(const std::vector<OnOffScheduleDay>& list, const OnOffScheduleClock& clock);

}  // namespace oblanto
