#include "widgets/calendar/model/day_agenda.h"

#include <libical/ical.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "base/text.h"

namespace oblanto {
namespace {

using namespace std::chrono;

// Occurrences stepped through before giving up on a rule that never reaches today.
constexpr int kMaxOccurrences = 200000;

// libical's zone cache is shared by the whole process.
std::mutex& libicalLock() {
  static std::mutex lock;
  return lock;
}

struct Owned {
  icalcomponent* root = nullptr;
  ~Owned() {
    if (root != nullptr) icalcomponent_free(root);
  }
};

// Times the player's clock holds with room for an event's length on either side (it counts in
// nanoseconds, about 292 years each way of 1970): a time outside them is no time of today.
constexpr int kFirstYear = 1800;
constexpr int kLastYear = 2150;
constexpr std::int64_t kFirstSecond = -5364662400;  // 1800-01-01 UTC
constexpr std::int64_t kLastSecond = 5680281600;    // 2150-01-01 UTC
constexpr auto kLongestEvent = hours(24 * 366 * 100);

std::optional<TimePoint> fromTimeT(time_t seconds) {
  if (seconds < kFirstSecond || seconds > kLastSecond) return std::nullopt;
  return TimePoint(duration_cast<TimePoint::duration>(std::chrono::seconds(seconds)));
}

// The instant of a date or date-time: UTC and zoned times as given, floating times and dates as
// wall-clock times of the player's zone; none outside the years the clock holds, or for a field
// out of its range (a month 83 is carried into years by libical).
std::optional<TimePoint> instantOf(const icaltimetype& t, const TimeZone& zone) {
  if (t.year < kFirstYear || t.year > kLastYear || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31)
    return std::nullopt;
  if (!t.is_date && (t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 60))
    return std::nullopt;
  if (icaltime_is_utc(t)) return fromTimeT(icaltime_as_timet_with_zone(t, icaltimezone_get_utc_timezone()));
  if (t.zone != nullptr && !t.is_date) return fromTimeT(icaltime_as_timet_with_zone(t, t.zone));
  LocalDateTime local;
  local.year = t.year;
  local.month = t.month;
  local.day = t.day;
  if (!t.is_date) {
    local.hour = t.hour;
    local.minute = t.minute;
    local.second = t.second;
  }
  return zone.fromLocal(local);
}

struct Span {
  TimePoint start, end;
};

bool overlaps(const Span& s, TimePoint dayStart, TimePoint dayEnd) {
  if (s.end <= s.start) return s.start >= dayStart && s.start < dayEnd;
  return s.start < dayEnd && s.end > dayStart;
}

std::string textOf(const char* text) { return text != nullptr ? validUtf8(text) : std::string(); }

// A moved occurrence of a recurring event, by its UID and the start it replaces.
using Overrides = std::set<std::pair<std::string, TimePoint>>;

void addEvent(std::vector<SIEvent>& out, const std::string& summary, const Span& s, const TimeZone& zone) {
  out.push_back(SIEvent{calendarTimeText(s.start, zone), calendarTimeText(s.end, zone), summary, s.start, s.end});
}

// Steps of a rule between two looks at the stop.
constexpr int kStepsBetweenStopChecks = 1024;

// False when the event gives no summary and times to list it by (whatever the day).
bool collectEvent(icalcomponent* event, const Overrides& overrides, TimePoint dayStart, TimePoint dayEnd,
                  const TimeZone& zone, const std::stop_token& stop, std::vector<SIEvent>& out) {
  const char* summaryText = icalcomponent_get_summary(event);
  if (summaryText == nullptr) return false;
  const std::string summary = textOf(summaryText);
  const icaltimetype dtstart = icalcomponent_get_dtstart(event);
  if (icaltime_is_null_time(dtstart) || !icaltime_is_valid_time(dtstart)) return false;
  icaltimetype dtend = icalcomponent_get_dtend(event);
  const std::optional<TimePoint> first = instantOf(dtstart, zone);
  if (!first) return false;
  const TimePoint start = *first;
  std::optional<TimePoint> end;
  if (!icaltime_is_null_time(dtend)) {
    end = instantOf(dtend, zone);
  } else if (dtstart.is_date) {
    // A date without an end lasts that day.
    icaltimetype next = dtstart;
    icaltime_adjust(&next, 1, 0, 0, 0);
    end = instantOf(next, zone);
  } else {
    end = start;
  }
  if (!end) return false;
  if (*end < start) end = start;
  // Counted in seconds: two far-apart instants may differ by more than nanoseconds hold.
  if (duration_cast<seconds>(end->time_since_epoch()) - duration_cast<seconds>(start.time_since_epoch()) >
      kLongestEvent)
    return false;
  const auto length = *end - start;

  icalproperty* rrule = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY);
  const bool recurring = rrule != nullptr || icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY) != nullptr;
  if (!recurring || icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY) != nullptr) {
    if (overlaps(Span{start, *end}, dayStart, dayEnd)) addEvent(out, summary, Span{start, *end}, zone);
    return true;
  }

  const std::string uid = textOf(icalcomponent_get_uid(event));
  std::set<TimePoint> excluded;
  for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY); p != nullptr;
       p = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY)) {
    icaltimetype ex = icalproperty_get_datetime_with_component(p, event);
    if (icaltime_is_null_time(ex)) continue;
    if (const auto t = instantOf(ex, zone)) excluded.insert(*t);
  }
  std::set<TimePoint> starts;
  auto consider = [&](TimePoint s) {
    if (excluded.contains(s) || overrides.contains({uid, s})) return;
    if (overlaps(Span{s, s + length}, dayStart, dayEnd)) starts.insert(s);
  };
  if (rrule != nullptr) {
    const icalrecurrencetype rule = icalproperty_get_rrule(rrule);
    icalrecur_iterator* it = icalrecur_iterator_new(rule, dtstart);
    if (it != nullptr) {
      // Jump close to today rather than stepping from a start years ago (a rule with a count
      // must be stepped from its start).
      const TimePoint from = dayStart - length - hours(48);
      if (rule.count == 0 && from > start) {
        icaltimetype jump;
        if (dtstart.zone != nullptr || icaltime_is_utc(dtstart)) {
          const icaltimezone* z = dtstart.zone != nullptr ? dtstart.zone : icaltimezone_get_utc_timezone();
          jump = icaltime_from_timet_with_zone(duration_cast<seconds>(from.time_since_epoch()).count(), dtstart.is_date,
                                               const_cast<icaltimezone*>(z));
        } else {
          const LocalDateTime l = zone.toLocal(from);
          jump = icaltime_null_time();
          jump.year = l.year;
          jump.month = l.month;
          jump.day = l.day;
          jump.hour = dtstart.is_date ? 0 : l.hour;
          jump.minute = dtstart.is_date ? 0 : l.minute;
          jump.second = dtstart.is_date ? 0 : l.second;
          jump.is_date = dtstart.is_date;
        }
        icalrecur_iterator_set_start(it, jump);
      }
      int steps = 0;
      for (icaltimetype next = icalrecur_iterator_next(it); !icaltime_is_null_time(next) && steps < kMaxOccurrences;
           next = icalrecur_iterator_next(it), ++steps) {
        if (steps % kStepsBetweenStopChecks == 0 && stop.stop_requested()) break;
        next.zone = dtstart.zone;
        const std::optional<TimePoint> s = instantOf(next, zone);
        if (!s || *s >= dayEnd) break;
        consider(*s);
      }
      icalrecur_iterator_free(it);
    }
  } else {
    consider(start);
  }
  for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY); p != nullptr;
       p = icalcomponent_get_next_property(event, ICAL_RDATE_PROPERTY)) {
    const icaldatetimeperiodtype rdate = icalproperty_get_rdate(p);
    if (icaltime_is_null_time(rdate.time)) continue;
    icaltimetype t = rdate.time;
    if (t.zone == nullptr && !icaltime_is_utc(t)) t.zone = dtstart.zone;
    if (const auto instant = instantOf(t, zone)) consider(*instant);
  }
  for (TimePoint s : starts) addEvent(out, summary, Span{s, s + length}, zone);
  return true;
}

struct ParseError {
  std::string kind, message;
};

// What libical wrote into the event where it could not read it (its X-LIC-ERROR properties): the
// first error's kind and its message up to the first ": ", after which libical quotes the file's
// line (whose value may hold ": " itself); none when it read the event whole. A file may write
// X-LIC-ERROR of its own, so both are cut short and lose their control characters.
std::optional<ParseError> parseError(icalcomponent* event) {
  icalproperty* error = icalcomponent_get_first_property(event, ICAL_XLICERROR_PROPERTY);
  if (error == nullptr) return std::nullopt;
  std::string kind;
  if (icalparameter* type = icalproperty_get_first_parameter(error, ICAL_XLICERRORTYPE_PARAMETER))
    kind = loggableText(textOf(icalparameter_enum_to_string(icalparameter_get_xlicerrortype(type))), 40);
  if (kind.empty()) kind = "unknown error";
  std::string message = textOf(icalproperty_get_xlicerror(error));
  if (const std::size_t quote = message.find(": "); quote != std::string::npos) message.resize(quote);
  constexpr std::size_t kLongest = 160;
  std::string shown = loggableText(message, kLongest);
  if (loggableText(message, kLongest + 1).size() > shown.size()) shown += "...";
  return ParseError{std::move(kind), std::move(shown)};
}

void countSkipped(std::vector<SkippedEvents>& skipped, ParseError error) {
  auto it = std::find_if(skipped.begin(), skipped.end(), [&](const SkippedEvents& s) { return s.kind == error.kind; });
  if (it == skipped.end()) it = skipped.insert(skipped.end(), SkippedEvents{std::move(error.kind), 0, {}});
  ++it->count;
  if (!error.message.empty() && it->reasons.size() < SkippedEvents::kReasonsKept &&
      std::find(it->reasons.begin(), it->reasons.end(), error.message) == it->reasons.end())
    it->reasons.push_back(std::move(error.message));
}

// The text line by line for libical's parser, as fgets hands a file: a line with its line feed,
// or as much of it as the buffer holds. Nothing more once a stop is asked for, which ends the
// parse there.
struct LineSource {
  std::string_view rest;
  const std::stop_token* stop;
};

char* nextLine(char* out, std::size_t size, void* data) {
  auto* source = static_cast<LineSource*>(data);
  if (source->rest.empty() || size < 2 || source->stop->stop_requested()) return nullptr;
  std::size_t length = source->rest.find('\n');
  length = length == std::string_view::npos ? source->rest.size() : length + 1;
  length = std::min(length, size - 1);
  std::memcpy(out, source->rest.data(), length);
  out[length] = '\0';
  source->rest.remove_prefix(length);
  return out;
}

// The text parsed as icalparser_parse_string parses it (to its first NUL, malformed data no
// fatal error), a line at a time.
icalcomponent* parseCalendar(std::string_view text, const std::stop_token& stop) {
  LineSource source{text.substr(0, text.find('\0')), &stop};
  icalparser* parser = icalparser_new();
  if (parser == nullptr) return nullptr;
  const icalerrorstate malformed = icalerror_get_error_state(ICAL_MALFORMEDDATA_ERROR);
  icalerror_set_error_state(ICAL_MALFORMEDDATA_ERROR, ICAL_ERROR_NONFATAL);
  icalparser_set_gen_data(parser, &source);
  icalcomponent* root = icalparser_parse(parser, nextLine);
  icalerror_set_error_state(ICAL_MALFORMEDDATA_ERROR, malformed);
  icalparser_free(parser);
  return root;
}

}  // namespace

DayAgenda dayAgenda(std::string_view text, TimePoint now, const TimeZone& zone, std::stop_token stop) {
  DayAgenda day;
  if (!isValidUtf8(text)) {
    day.error = "the calendar is not UTF-8 text";
    return day;
  }
  if (text.find("BEGIN:VCALENDAR") == std::string_view::npos) {
    day.error = "the text holds no calendar";
    return day;
  }
  const LocalDateTime local = zone.toLocal(now);
  LocalDateTime midnight;
  midnight.year = local.year;
  midnight.month = local.month;
  midnight.day = local.day;
  const TimePoint dayStart = zone.fromLocal(midnight);
  // The next local midnight: a day later by the calendar, whatever the day's length.
  const TimePoint dayEnd = zone.fromLocal([&] {
    LocalDateTime n = zone.toLocal(dayStart + hours(36));
    LocalDateTime m;
    m.year = n.year;
    m.month = n.month;
    m.day = n.day;
    return m;
  }());

  std::lock_guard guard(libicalLock());
  Owned parsed{parseCalendar(text, stop)};
  icalerror_clear_errno();
  if (stop.stop_requested()) {
    day.stopped = true;
    return day;
  }
  if (parsed.root == nullptr) {
    day.error = "the calendar cannot be read";
    return day;
  }
  icalcomponent* calendar = parsed.root;
  if (icalcomponent_isa(calendar) != ICAL_VCALENDAR_COMPONENT)
    calendar = icalcomponent_get_first_component(parsed.root, ICAL_VCALENDAR_COMPONENT);
  if (calendar == nullptr) {
    day.error = "the text holds no calendar";
    return day;
  }
  for (icalproperty* p = icalcomponent_get_first_property(calendar, ICAL_X_PROPERTY); p != nullptr;
       p = icalcomponent_get_next_property(calendar, ICAL_X_PROPERTY)) {
    const char* name = icalproperty_get_x_name(p);
    if (name != nullptr && std::string_view(name) == "X-WR-CALNAME") {
      day.info.kalenderName = textOf(icalproperty_get_x(p));
      break;
    }
  }
  Overrides overrides;
  for (icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); e != nullptr;
       e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
    if (icalproperty* rid = icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY)) {
      icaltimetype t = icalproperty_get_datetime_with_component(rid, e);
      if (icaltime_is_null_time(t)) continue;
      if (const auto moved = instantOf(t, zone)) overrides.insert({textOf(icalcomponent_get_uid(e)), *moved});
    }
  }
  for (icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); e != nullptr;
       e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
    if (stop.stop_requested()) {
      day.stopped = true;
      return day;
    }
    if (collectEvent(e, overrides, dayStart, dayEnd, zone, stop, day.events)) continue;
    // An event without a summary or times is left out; one libical could not read is counted.
    if (std::optional<ParseError> error = parseError(e)) countSkipped(day.skipped, std::move(*error));
  }
  if (stop.stop_requested()) {
    day.stopped = true;
    return day;
  }
  std::stable_sort(day.events.begin(), day.events.end(),
                   [](const SIEvent& a, const SIEvent& b) { return a.startDate < b.startDate; });
  return day;
}

bool isRunning(const SIEvent& event, TimePoint now) { return event.startDate < now && event.endDate > now; }

std::string calendarRowText(const SIEvent& event) {
  return event.start + " - " + event.end + " Uhr" + std::string(8, ' ') + event.summary;
}

std::string calendarTimeText(TimePoint t, const TimeZone& zone) {
  const LocalDateTime l = zone.toLocal(t);
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", l.hour % 100, l.minute % 100);
  return text;
}

}  // namespace oblanto
