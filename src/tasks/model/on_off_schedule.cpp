/*
 * Turns the weekly power schedule into the next wake and off events. parseSchedules reads the JSON
 * object into one record per usable weekday; OnOffScheduleClock then answers questions about such
 * a list for one fixed moment and zone, and planOnOffSchedule gathers the answers. nextScheduleDay
 * is the centre: the dates and both argument lists start from the record it picks. Because now_
 * does not change, repeated calls on one clock agree with each other.
 */
#include "tasks/model/on_off_schedule.h"

#include <nlohmann/json.hpp>

#include <array>

#include "base/logging/log.h"

namespace oblanto {
namespace {

// Indexed by the Weekday value, as is kLetters, so both arrays must keep the order of the enum.
// The names are also the prefixes of the JSON keys that parseSchedules looks up.
constexpr std::array<const char*, 7> kNames = {"monday", "tuesday",  "wednesday", "thursday",
                                               "friday", "saturday", "sunday"};
constexpr std::array<const char*, 7> kLetters = {"M", "T", "W", "R", "F", "S", "U"};

int position(Weekday day) { return static_cast<int>(day); }

struct HourMinute {
  int hour, minute;
};

// Exactly "HH:mm" on a 24-hour clock.
std::optional<HourMinute> readHourMinute(const std::string& text) {
  if (text.size() != 5 || text[2] != ':') return std::nullopt;
  // The digit test comes before the arithmetic, so signs and spaces such as "+7:30" or " 7:30" are
  // refused and not computed with.
  for (int i : {0, 1, 3, 4})
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  const int hour = (text[0] - '0') * 10 + (text[1] - '0');
  const int minute = (text[3] - '0') * 10 + (text[4] - '0');
  if (hour > 23 || minute > 59) return std::nullopt;
  return HourMinute{hour, minute};
}

// Returns a reference into the record, so the record must outlive the use of the result.
const std::optional<std::string>& chosen(const OnOffScheduleDay& day, bool onTime) {
  return onTime ? day.onTime : day.offTime;
}

// An absent key and a value that is not a string both give none.
std::optional<std::string> textAt(const nlohmann::json& object, const std::string& key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

std::string weekdayRawValue(Weekday day) { return kNames[static_cast<std::size_t>(position(day))]; }

std::optional<Weekday> weekdayFromRawValue(const std::string& text) {
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (text == kNames[i]) return static_cast<Weekday>(i);
  return std::nullopt;
}

std::string pmSetWeekdayLetter(const std::string& weekdayName) {
  const auto day = weekdayFromRawValue(weekdayName);
  return day ? kLetters[static_cast<std::size_t>(position(*day))] : "";
}

std::string offMethodRawValue(OnOffScheduleDay::OffMethod method) {
  switch (method) {
    case OnOffScheduleDay::OffMethod::shutdown: return "shutdown";
    case OnOffScheduleDay::OffMethod::restart: return "restart";
    case OnOffScheduleDay::OffMethod::sleep: return "sleep";
    case OnOffScheduleDay::OffMethod::none: return "none";
  }
  return "none";
}

std::vector<OnOffScheduleDay> parseSchedules(const nlohmann::json& object) {
  std::vector<OnOffScheduleDay> list;
  if (!object.is_object()) return list;
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    const std::string name = kNames[i];
    OnOffScheduleDay day;
    day.day = static_cast<Weekday>(i);
    const auto fromOn = object.find(name + "fromon");
    // Only a JSON true switches the on time on; the string "true" or the number 1 leaves the day
    // without one.
    if (fromOn != object.end() && fromOn->is_boolean() && fromOn->get<bool>())
      day.onTime = textAt(object, name + "from");
    const auto mode = textAt(object, name + "tomode");
    // With no mode, or one not listed here, offMethod stays none and the off time is not even
    // read. So a record from this function has an off time only together with a method.
    if (mode == "off") day.offMethod = OnOffScheduleDay::OffMethod::shutdown;
    else if (mode == "reset") day.offMethod = OnOffScheduleDay::OffMethod::restart;
    else if (mode == "sleep") day.offMethod = OnOffScheduleDay::OffMethod::sleep;
    if (day.offMethod != OnOffScheduleDay::OffMethod::none) day.offTime = textAt(object, name + "to");
    // A day with neither event gets no record. With "mondayfromon" true, "mondayfrom" "07:30",
    // "mondaytomode" "off" and "mondayto" "22:00", Monday gets both: on at 07:30 and shutdown at
    // 22:00.
    if (!day.onTime && !day.offTime) continue;
    const bool badOn = day.onTime && !readHourMinute(*day.onTime);
    const bool badOff = day.offTime && !readHourMinute(*day.offTime);
    if (badOn || badOff) {
      LOG_ERROR("on/off schedule for {} left out: the time \"{}\" is not HH:mm", name,
                badOn ? *day.onTime : *day.offTime);
      continue;
    }
    list.push_back(std::move(day));
  }
  return list;
}

std::string pmSetWeekdays(const std::vector<OnOffScheduleDay>& list, bool onTime) {
  std::string letters;
  for (const auto& day : list)
    if (chosen(day, onTime)) letters += pmSetWeekdayLetter(weekdayRawValue(day.day));
  return letters;
}

std::string OnOffScheduleClock::todayName() const {
  // Shifts the Sunday-first count to the Monday-first arrays: Sunday 0 becomes 6, Monday 1 becomes
  // 0.
  const LocalDateTime local = zone_.toLocal(now_);
  // LocalDateTime counts from Sunday.
  return kNames[static_cast<std::size_t>((local.weekday + 6) % 7)];
}

// The result points into the list and is valid only as long as the list is neither changed nor
// destroyed.
const OnOffScheduleDay* OnOffScheduleClock::todaySchedule(const std::vector<OnOffScheduleDay>& list) const {
  const std::string today = todayName();
  for (const auto& day : list)
    if (weekdayRawValue(day.day) == today) return &day;
  return nullptr;
}

// Gives the date even when that time has already passed today.
std::optional<TimePoint> OnOffScheduleClock::todayDate(const OnOffScheduleDay& day, bool onTime) const {
  const auto& text = chosen(day, onTime);
  if (!text) return std::nullopt;
  const auto hm = readHourMinute(*text);
  if (!hm) return std::nullopt;
  LocalDateTime local = zone_.toLocal(now_);
  local.hour = hm->hour;
  local.minute = hm->minute;
  local.second = 0;
  local.millisecond = 0;
  return zone_.fromLocal(local);
}

// Compares whole minutes since midnight, leaving seconds out: at 08:04:59, "08:05" is 485 against
// 484 and still ahead. A malformed time answers false, the same as one that has passed.
bool OnOffScheduleClock::isLaterThanNow(const std::string& hhmm) const {
  const auto hm = readHourMinute(hhmm);
  if (!hm) return false;
  const LocalDateTime local = zone_.toLocal(now_);
  return hm->hour * 60 + hm->minute > local.hour * 60 + local.minute;
}

// Walks seven weekdays from today on, looking only at records that have the chosen time. Today's
// record counts only while its time is ahead: on Monday at 09:00, with Monday 08:00 and Wednesday
// 07:00, the answer is Wednesday.
std::optional<OnOffScheduleDay> OnOffScheduleClock::nextScheduleDay(const std::vector<OnOffScheduleDay>& list,
                                                                    bool onTime) const {
  const auto today = weekdayFromRawValue(todayName());
  if (!today) return std::nullopt;
  std::vector<OnOffScheduleDay> kept;
  for (const auto& day : list)
    if (chosen(day, onTime)) kept.push_back(day);
  if (kept.empty()) return std::nullopt;
  for (int step = 0; step < 7; ++step) {
    const int weekday = (position(*today) + step) % 7;
    for (const auto& day : kept) {
      if (position(day.day) != weekday) continue;
      // A single record is the next one even when its time has passed today, since it comes round
      // again in a week; nextDate then adds the seven days.
      if (step > 0 || isLaterThanNow(*chosen(day, onTime)) || kept.size() == 1) return day;
      break;
    }
  }
  return std::nullopt;
}

std::optional<TimePoint> OnOffScheduleClock::nextDate(const std::vector<OnOffScheduleDay>& list, bool onTime) const {
  const auto next = nextScheduleDay(list, onTime);
  if (!next || !chosen(*next, onTime)) return std::nullopt;
  const auto today = weekdayFromRawValue(todayName());
  const auto hm = readHourMinute(*chosen(*next, onTime));
  if (!today || !hm) return std::nullopt;
  // Days forward from today, 0 to 6; the added 7 keeps the sum from going negative. From Friday
  // (4) to Monday (0) it is (0 + 7 - 4) % 7 = 3.
  int days = (position(next->day) + 7 - position(*today)) % 7;
  // Zero days with the time already passed is the single-record case of nextScheduleDay, so the
  // date lies one week on.
  if (days == 0 && !isLaterThanNow(*chosen(*next, onTime))) days = 7;
  LocalDateTime local = zone_.toLocal(now_ + std::chrono::hours(24 * days));
  local.hour = hm->hour;
  local.minute = hm->minute;
  local.second = 0;
  local.millisecond = 0;
  return zone_.fromLocal(local);
}

std::optional<std::vector<std::string>> OnOffScheduleClock::onTimesArguments(
    const std::vector<OnOffScheduleDay>& list) const {
  const auto next = nextScheduleDay(list, true);
  if (!next) return std::nullopt;
  std::vector<OnOffScheduleDay> days;
  const std::string today = todayName();
  // If the next on event is not today, today's own on time is over and its letter is left out. On
  // Monday at 09:00, with Monday 08:00 and Wednesday 07:00, the arguments are "wakeorpoweron",
  // "W", "07:00:00".
  for (const auto& day : list)
    if (weekdayRawValue(next->day) == today || weekdayRawValue(day.day) != today) days.push_back(day);
  return std::vector<std::string>{"wakeorpoweron", pmSetWeekdays(days, true), *next->onTime + ":00"};
}

std::optional<std::vector<std::string>> OnOffScheduleClock::offTimesArguments(
    const std::vector<OnOffScheduleDay>& list) const {
  const auto next = nextScheduleDay(list, false);
  if (!next) return std::nullopt;
  // Records from parseSchedules do not get here, as their off time comes with a method; a record
  // built elsewhere can have a time and the method none.
  if (next->offMethod == OnOffScheduleDay::OffMethod::none || !next->offTime) {
    LOG_ERROR("offtime for day is not set or method is unknown");
    return std::nullopt;
  }
  // Names one day only, the next one, because the method belongs to that record and may differ on
  // other days.
  return std::vector<std::string>{offMethodRawValue(next->offMethod), pmSetWeekdayLetter(weekdayRawValue(next->day)),
                                  *next->offTime + ":00"};
}

OnOffPlan planOnOffSchedule(const std::vector<OnOffScheduleDay>& list, const OnOffScheduleClock& clock) {
  OnOffPlan plan;
  plan.onArguments = clock.onTimesArguments(list);
  plan.offArguments = clock.offTimesArguments(list);
  if (plan.onArguments) plan.wakeAt = clock.nextDate(list, true);
  if (plan.offArguments) {
    // offArguments is set only if nextScheduleDay found a record, and the same list and clock find
    // it again, so the dereference holds.
    plan.offMethod = clock.nextScheduleDay(list, false)->offMethod;
    plan.offAt = clock.nextDate(list, false);
  }
  return plan;
}

}  // namespace oblanto
