#pragma once

// Today's events of an iCalendar text (RFC 5545), in the player's time zone: UTC, TZID, floating
// and all-day (DATE) times, recurring events (RRULE, RDATE, EXDATE and moved occurrences), and
// every event that overlaps the day, also one that began the day before.

#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/model/clock.h"
#include "base/model/time_zone.h"

namespace oblanto {

struct SIEvent {
  std::string start;  // "09:30", in the player's zone
  std::string end;
  std::string summary;
  TimePoint startDate;
  TimePoint endDate;
  friend bool operator==(const SIEvent&, const SIEvent&) = default;
};

struct KalenderInfo {
  std::string kalenderName;  // "X-WR-CALNAME" of the first calendar
};

// Events left out because libical could not read them, of one kind of error: how many of the
// calendar's events it made unusable, and the first few different messages it gave, without the
// file's text they quote and with control characters as "?" (a file can write its own).
struct SkippedEvents {
  static constexpr std::size_t kReasonsKept = 3;
  std::string kind;  // "VALUE-PARSE-ERROR"
  std::size_t count = 0;
  std::vector<std::string> reasons;  // at most kReasonsKept, in the order they first came
  friend bool operator==(const SkippedEvents&, const SkippedEvents&) = default;
};

// What a calendar holds for one day: its name, the day's events and why it gave none.
struct DayAgenda {
  KalenderInfo info;
  std::vector<SIEvent> events;  // sorted by start, stable
  std::string error;            // why the text gave nothing; empty when it was read
  // Events of any day that could not be read, by kind, in the order the kinds first came.
  std::vector<SkippedEvents> skipped;
  // The reading gave up halfway because a stop was asked for; the rest is then incomplete.
  bool stopped = false;
};

// The day is the local day of `now` in `zone`. Never throws. A stop asked for ends the reading
// within a line of the text or a few steps of a rule, so that a big calendar holds no one up.
DayAgenda dayAgenda(std::string_view text, TimePoint now, const TimeZone& zone, std::stop_token stop = {});

// Running: started strictly before `now` and ending strictly after it.
bool isRunning(const SIEvent& event, TimePoint now);

// The row text: start " - " end " Uhr", eight blanks, the summary.
std::string calendarRowText(const SIEvent& event);

// "HH:mm" of an instant in the zone (the German short time).
std::string calendarTimeText(TimePoint t, const TimeZone& zone);

}  // namespace oblanto
