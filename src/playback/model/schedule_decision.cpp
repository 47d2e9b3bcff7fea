/*
 * Decides which schedule runs at an instant and when that choice can next change. Each daily
 * window is built in local time for the day it opens on and then turned into instants, which are
 * what gets compared. Choosing a winner, listing candidates and finding the end of the winner's
 * window rest on the same window test. No state is kept between calls.
 */
#include "playback/model/schedule_decision.h"

#include <date/date.h>

#include <algorithm>

namespace oblanto {
namespace {

using std::chrono::milliseconds;

struct Day {
  date::year_month_day ymd;
  int weekday;  // 0 = sunday
};

Day dayOf(const LocalDateTime& local) {
  const date::year_month_day ymd{date::year{local.year}, date::month{static_cast<unsigned>(local.month)},
                                 date::day{static_cast<unsigned>(local.day)}};
  return {ymd, static_cast<int>(date::weekday{date::sys_days{ymd}}.c_encoding())};
}

// Counting in whole calendar days carries over month ends and leap days, and a local day of 23 or
// 25 hours still counts as one.
Day addDays(const Day& day, int n) {
  const date::sys_days moved = date::sys_days{day.ymd} + date::days{n};
  return {date::year_month_day{moved}, static_cast<int>(date::weekday{moved}.c_encoding())};
}

// The instant of a time of day on a day. kEndOfDay stands for the end of the day itself, so that
// the default window covers its last millisecond.
TimePoint at(const Day& day, int msOfDay, const TimeZone& zone) {
  Day target = day;
  if (msOfDay == ScheduleType::kEndOfDay) {
    target = addDays(day, 1);
    msOfDay = 0;
  }
  LocalDateTime local;
  local.year = static_cast<int>(target.ymd.year());
  local.month = static_cast<int>(static_cast<unsigned>(target.ymd.month()));
  local.day = static_cast<int>(static_cast<unsigned>(target.ymd.day()));
  // For example, 5'025'250 ms splits into 1 h, 23 min, 45 s and 250 ms.
  local.hour = msOfDay / 3'600'000;
  local.minute = msOfDay / 60'000 % 60;
  local.second = msOfDay / 1000 % 60;
  local.millisecond = msOfDay % 1000;
  return zone.fromLocal(local);
}

bool withinValidity(const ScheduleType& s, TimePoint t, const TimeZone& zone) {
  // Both bounds are inclusive: an instant equal to validTo still passes.
  if (s.validFrom && t < zone.fromLocal(*s.validFrom)) return false;
  if (s.validTo && t > zone.fromLocal(*s.validTo)) return false;
  return true;
}

// The window that opens on `day`, or nothing when the day's weekday is not allowed.
std::optional<ScheduleWindow> windowOpeningOn(const ScheduleType& s, const Day& day, const TimeZone& zone) {
  if (!s.runsOnWeekday(day.weekday)) return std::nullopt;
  const TimePoint start = at(day, s.from, zone);
  // A `to` earlier than `from` closes on the next day: 22:00 to 02:00 opened on Monday ends on
  // Tuesday at 02:00. Equal times leave an empty window, which is dropped below.
  const TimePoint end = s.to < s.from ? at(addDays(day, 1), s.to, zone) : at(day, s.to, zone);
  if (end <= start) return std::nullopt;
  return ScheduleWindow{start, end};
}

}  // namespace

std::optional<ScheduleWindow> currentWindow(const ScheduleType& s, TimePoint now, const TimeZone& zone) {
  if (!s.active || !withinValidity(s, now, zone)) return std::nullopt;
  const Day today = dayOf(zone.toLocal(now));
  // Yesterday is tried too, since its window may reach past midnight: at 01:00 on Tuesday a 22:00
  // to 02:00 window is found through Monday, and Monday's weekday key decides.
  for (const Day& day : {today, addDays(today, -1)}) {
    if (auto window = windowOpeningOn(s, day, zone); window && window->start <= now && now < window->end) {
      return window;
    }
  }
  return std::nullopt;
}

std::vector<std::size_t> scheduleCandidates(std::span<const ScheduleType> schedules, TimePoint now,
                                            const TimeZone& zone, const SchedulePlayable& playable) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < schedules.size(); ++i) {
    if (currentWindow(schedules[i], now, zone) && (!playable || playable(i))) out.push_back(i);
  }
  // Indexes were gathered in list order, and the stable sort keeps that order among equal
  // priorities.
  std::stable_sort(out.begin(), out.end(),
                   [&](std::size_t a, std::size_t b) { return schedules[a].priority > schedules[b].priority; });
  return out;
}

std::optional<std::size_t> decideSchedule(std::span<const ScheduleType> schedules, TimePoint now,
                                          const TimeZone& zone, const SchedulePlayable& playable) {
  // One pass, no allocation: this runs at every boundary over possibly many schedules.
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < schedules.size(); ++i) {
    // Only a strictly greater priority can replace the best so far, so ties stay with the earlier
    // entry and the window and playable tests are spared for the rest.
    if (best && schedules[i].priority <= schedules[*best].priority) continue;
    if (currentWindow(schedules[i], now, zone) && (!playable || playable(i))) best = i;
  }
  return best;
}

std::optional<TimePoint> nextStartDate(const ScheduleType& s, TimePoint now, const TimeZone& zone) {
  if (!s.active) return std::nullopt;
  const TimePoint limit = now + std::chrono::hours(24 * 8);
  const Day today = dayOf(zone.toLocal(now));
  // Offset 0 finds a start later today; a schedule for a single weekday whose start has already
  // passed today is found at offset 7.
  for (int offset = 0; offset <= 8; ++offset) {
    const Day day = addDays(today, offset);
    if (!s.runsOnWeekday(day.weekday)) continue;
    const TimePoint start = at(day, s.from, zone);
    if (start <= now) continue;
    if (start > limit) break;
    if (withinValidity(s, start, zone)) return start;
  }
  return std::nullopt;
}

std::optional<TimePoint> nextStartDate(std::span<const ScheduleType> schedules, TimePoint now, const TimeZone& zone) {
  std::optional<TimePoint> best;
  for (const ScheduleType& s : schedules) {
    if (auto t = nextStartDate(s, now, zone); t && (!best || *t < *best)) best = t;
  }
  return best;
}

TimePoint nextScheduleBoundary(std::span<const ScheduleType> schedules, std::optional<std::size_t> winner,
                               TimePoint now, const TimeZone& zone) {
  TimePoint next = now + std::chrono::seconds(60);
  if (auto start = nextStartDate(schedules, now, zone); start && *start < next) next = *start;
  if (winner && *winner < schedules.size()) {
    // A current window ends after `now`, and a next start also lies after it, so the boundary is
    // always later than `now`.
    if (auto window = currentWindow(schedules[*winner], now, zone); window && window->end < next) next = window->end;
  }
  return next;
}

}  // namespace oblanto
