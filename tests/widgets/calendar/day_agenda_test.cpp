// Today's events of iCalendar texts in Europe/Berlin across the spring change, checked against
// python-icalendar with zoneinfo, and the widget's row rules.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <future>
#include <sstream>

#include "support/command_output.h"
#include "widgets/calendar/model/day_agenda.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;

}  // namespace

// For the failures' messages.
void PrintTo(const SkippedEvents& s, std::ostream* out) {
  *out << s.kind << " x" << s.count << " [";
  for (const std::string& r : s.reasons) *out << '"' << r << "\" ";
  *out << "]";
}

namespace {

const std::string kCalendars = OBLANTO_SOURCE_DIR "/tests/fixtures/calendar/";

const TimeZone& berlin() {
  static const TimeZone zone = *TimeZone::named("Europe/Berlin");
  return zone;
}

TimePoint at(int month, int day, int hour, int minute = 0) {
  LocalDateTime l;
  l.year = 2026;
  l.month = month;
  l.day = day;
  l.hour = hour;
  l.minute = minute;
  return berlin().fromLocal(l);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

nlohmann::json oracle(const std::string& file, const std::string& day) {
  const std::string command = "/usr/bin/python3 " OBLANTO_SOURCE_DIR "/tests/widgets/calendar/calendar_oracle.py " +
                              kCalendars + file + " " + day + " Europe/Berlin";
  return nlohmann::json::parse(testing::commandOutput(command), nullptr, false);
}

TEST(DayAgenda, ListsTheEventsPythonIcalendarFinds) {
  const std::string text = readFile(kCalendars + "spring.ics");
  for (int day : {22, 28, 29}) {
    SCOPED_TRACE(day);
    const DayAgenda ours = dayAgenda(text, at(3, day, 12), berlin());
    EXPECT_TRUE(ours.error.empty()) << ours.error;
    EXPECT_EQ(ours.info.kalenderName, "Rathaus");
    const nlohmann::json theirs = oracle("spring.ics", "2026-03-" + std::to_string(day));
    ASSERT_TRUE(theirs.is_array()) << "the oracle gave no answer";
    ASSERT_EQ(ours.events.size(), theirs.size());
    for (std::size_t i = 0; i < theirs.size(); ++i) {
      SCOPED_TRACE(theirs[i].dump());
      EXPECT_EQ(ours.events[i].summary, theirs[i]["summary"]);
      EXPECT_EQ(ours.events[i].start, theirs[i]["start"]);
      EXPECT_EQ(ours.events[i].end, theirs[i]["end"]);
    }
  }
}

TEST(DayAgenda, KeepsTheWallClockOfAWeeklyEventAcrossTheChange) {
  const std::string text = readFile(kCalendars + "spring.ics");
  auto chor = [&](int day) {
    for (const SIEvent& e : dayAgenda(text, at(3, day, 8), berlin()).events)
      if (e.summary == "Chorprobe") return e;
    return SIEvent{};
  };
  const SIEvent before = chor(22);
  const SIEvent after = chor(29);
  EXPECT_EQ(before.start, "09:30");
  EXPECT_EQ(after.start, "09:30");
  // A week apart on the wall clock is an hour less in real time.
  EXPECT_EQ(after.startDate - before.startDate, 7 * 24h - 1h);
}

TEST(DayAgenda, ColoursAtTheBoundaries) {
  SIEvent e{"09:00", "11:00", "x", at(3, 29, 9), at(3, 29, 11)};
  EXPECT_FALSE(isRunning(e, at(3, 29, 9)));
  EXPECT_TRUE(isRunning(e, at(3, 29, 9) + 1ms));
  EXPECT_TRUE(isRunning(e, at(3, 29, 10)));
  EXPECT_FALSE(isRunning(e, at(3, 29, 11)));
  EXPECT_FALSE(isRunning(e, at(3, 29, 12)));
  EXPECT_EQ(calendarRowText(e), "09:00 - 11:00 Uhr        x");
}

TEST(DayAgenda, ReadsZonesTheFileDefines) {
  const std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\n"
                           "BEGIN:VTIMEZONE\r\nTZID:W. Europe Standard Time\r\n"
                           "BEGIN:STANDARD\r\nDTSTART:16011028T030000\r\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\n"
                           "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n"
                           "BEGIN:DAYLIGHT\r\nDTSTART:16010325T020000\r\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\r\n"
                           "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
                           "BEGIN:VEVENT\r\nUID:a\r\nDTSTAMP:20260101T000000Z\r\n"
                           "DTSTART;TZID=W. Europe Standard Time:20260329T090000\r\n"
                           "DTEND;TZID=W. Europe Standard Time:20260329T100000\r\nSUMMARY:Besprechung\r\nEND:VEVENT\r\n"
                           "END:VCALENDAR\r\n";
  const DayAgenda day = dayAgenda(text, at(3, 29, 8), berlin());
  ASSERT_EQ(day.events.size(), 1u);
  EXPECT_EQ(day.events[0].start, "09:00");
  EXPECT_EQ(day.events[0].startDate, at(3, 29, 9));
  EXPECT_TRUE(day.info.kalenderName.empty());
}

TEST(DayAgenda, TimesCenturiesAwayAreNoTimesOfToday) {
  const std::vector<std::string> far = {
      "DTSTART:10130329T080000Z\r\nDTEND:10130329T090000Z",
      "DTSTART:90000329T080000\r\nDTEND:90000329T090000",
      "DTSTART;VALUE=DATE:19000101\r\nDTEND;VALUE=DATE:21000101",  // two centuries long
      "DTSTART:20000329T080000Z\r\nDTEND:20000329T090000Z\r\nRRULE:FREQ=YEARLY;INTERVAL=500",
      "DTSTART:20000329T080000Z\r\nDTEND:20000329T090000Z\r\nRDATE:50000329T080000Z",
      "DTSTART:20260329T070000Z\r\nDTEND:20268329T090000Z",  // month 83
  };
  std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\n";
  int uid = 0;
  for (const std::string& times : far)
    text += "BEGIN:VEVENT\r\nUID:" + std::to_string(++uid) + "\r\nDTSTAMP:20260101T000000Z\r\n" + times +
            "\r\nSUMMARY:far\r\nEND:VEVENT\r\n";
  text += "BEGIN:VEVENT\r\nUID:today\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20260329T080000Z\r\n"
          "DTEND:20260329T090000Z\r\nSUMMARY:today\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  const DayAgenda day = dayAgenda(text, at(3, 29, 8), berlin());
  ASSERT_EQ(day.events.size(), 1u);
  EXPECT_EQ(day.events[0].summary, "today");
}

// Events whose lines libical cannot read (blank lines inside folded properties, a date of another
// form) are counted by the reason libical gives; the rest of the file is listed as ever, and an
// event that merely lacks a summary is left out uncounted.
TEST(DayAgenda, CountsTheEventsLibicalCannotReadAndListsTheRest) {
  const DayAgenda day = dayAgenda(readFile(kCalendars + "unreadable.ics"), at(3, 29, 9), berlin());
  EXPECT_TRUE(day.error.empty()) << day.error;
  EXPECT_EQ(day.info.kalenderName, "Werkstatt");
  std::vector<std::string> summaries;
  for (const SIEvent& e : day.events) summaries.push_back(e.summary + " " + e.start);
  EXPECT_EQ(summaries, (std::vector<std::string>{"Abnahme 12:00", "Feierabend 19:00"}));
  EXPECT_EQ(
      day.skipped,
      (std::vector<SkippedEvents>{
          {"COMPONENT-PARSE-ERROR", 2, {"Got a data line, but could not find a property name or component begin tag"}},
          {"VALUE-PARSE-ERROR", 1, {"Can't parse as DATE-TIME value in DTSTART property. Removing entire property"}}}));
  // A file libical reads whole counts nothing.
  EXPECT_TRUE(dayAgenda(readFile(kCalendars + "spring.ics"), at(3, 29, 9), berlin()).skipped.empty());
}

// The faults of a kind are one count with the first few messages, never the values the file's
// lines quote (which may hold ": " themselves) nor its control characters, also where the file
// writes libical's error properties itself (of a kind libical does not name: an unknown error).
TEST(DayAgenda, TellsTheKindsOfUnreadableEventsWithoutTheFilesText) {
  const auto event = [](const std::string& lines) {
    return "BEGIN:VEVENT\r\nUID:x\r\nSUMMARY:s\r\n" + lines + "END:VEVENT\r\n";
  };
  std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
  for (int i = 0; i < 50; ++i) text += event("DTSTART:2026: " + std::to_string(i) + " \x1b[31m: rot\r\n");
  for (const char* own : {"\x1b]0;title\x07", "eins", "zwei", "drei"})
    text += event(std::string("X-LIC-ERROR;X-LIC-ERRORTYPE=PROPERTY-PARSE-ERROR:") + own + "\r\n");
  text += event("X-LIC-ERROR;X-LIC-ERRORTYPE=PROPERTY-PARSE-ERROR:" + std::string(300, 'x') + "\r\n");
  text += "END:VCALENDAR\r\n";
  const DayAgenda day = dayAgenda(text, at(3, 29, 9), berlin());
  EXPECT_EQ(
      day.skipped,
      (std::vector<SkippedEvents>{
          {"VALUE-PARSE-ERROR", 50, {"Can't parse as DATE-TIME value in DTSTART property. Removing entire property"}},
          {"unknown error", 5, {"?]0;title?", "eins", "zwei"}}}));
  // A message past 160 characters is cut, and says so.
  const DayAgenda cut =
      dayAgenda("BEGIN:VCALENDAR\r\n" + event("X-LIC-ERROR:" + std::string(300, 'x') + "\r\n") + "END:VCALENDAR\r\n",
                at(3, 29, 9), berlin());
  ASSERT_EQ(cut.skipped.size(), 1u);
  EXPECT_EQ(cut.skipped[0].reasons, std::vector<std::string>{std::string(160, 'x') + "..."});
}

// A stop asked for, before or while the text is read, ends the reading with nothing: a text of
// rules stepped from years ago, which takes minutes to read, ends soon after it.
TEST(DayAgenda, GivesUpWhenAStopIsAskedFor) {
  const std::string spring = readFile(kCalendars + "spring.ics");
  std::stop_source stopped;
  stopped.request_stop();
  const DayAgenda none = dayAgenda(spring, at(3, 29, 12), berlin(), stopped.get_token());
  EXPECT_TRUE(none.stopped);
  EXPECT_TRUE(none.events.empty());
  EXPECT_FALSE(dayAgenda(spring, at(3, 29, 12), berlin(), std::stop_source().get_token()).stopped);

  std::string rules = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
  for (int i = 0; i < 1000; ++i)
    rules += "BEGIN:VEVENT\r\nUID:r" + std::to_string(i) +
             "\r\nDTSTART:20000101T000000Z\r\nDTEND:20000101T000030Z\r\nRRULE:FREQ=MINUTELY;COUNT=50000000\r\n"
             "SUMMARY:Jede Minute\r\nEND:VEVENT\r\n";
  rules += "END:VCALENDAR\r\n";
  std::stop_source stop;
  auto reading =
      std::async(std::launch::async, [&] { return dayAgenda(rules, at(3, 29, 12), berlin(), stop.get_token()); });
  EXPECT_EQ(reading.wait_for(500ms), std::future_status::timeout);
  stop.request_stop();
  ASSERT_EQ(reading.wait_for(30s), std::future_status::ready);
  EXPECT_TRUE(reading.get().stopped);
}

TEST(DayAgenda, GivesNothingForWhatIsNoCalendar) {
  struct Case {
    std::string name, text, reason;
  };
  const std::string spring = readFile(kCalendars + "spring.ics");
  for (const Case& c :
       std::vector<Case>{{"html", "<html><body>Not here</body></html>", "no calendar"},
                         {"not utf-8", "BEGIN:VCALENDAR\r\nX-WR-CALNAME:\xFF\xFE\r\nEND:VCALENDAR\r\n", "not UTF-8"},
                         {"empty", "", "no calendar"}}) {
    SCOPED_TRACE(c.name);
    const DayAgenda day = dayAgenda(c.text, at(3, 29, 12), berlin());
    EXPECT_TRUE(day.events.empty());
    EXPECT_NE(day.error.find(c.reason), std::string::npos) << day.error;
  }
  // A cut file keeps what it holds complete, and never more than the day.
  const DayAgenda cut = dayAgenda(spring.substr(0, spring.size() / 2), at(3, 29, 12), berlin());
  EXPECT_LE(cut.events.size(), 9u);
  // A rule far in the past that steps every minute does not hold the reader up.
  const std::string busy =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:m\r\nDTSTAMP:20000101T000000Z\r\n"
      "DTSTART:20000101T000000Z\r\nDTEND:20000101T000030Z\r\nRRULE:FREQ=MINUTELY;COUNT=50000000\r\n"
      "SUMMARY:Jede Minute\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  const DayAgenda d = dayAgenda(busy, at(3, 29, 12), berlin());
  EXPECT_TRUE(d.events.empty());
}

}  // namespace
}  // namespace oblanto
