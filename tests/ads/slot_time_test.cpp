/*
 * Converts clock texts to instants and compares the results, for several zones, with what the
 * system's date tool makes of the same local time, so the zone rules are judged by an independent
 * reading. In the zone cases a CalendarDay gives the instant its day starts, dateForTime puts the
 * text on that day, and byDate supplies the expected instant. The remaining cases use UTC or no
 * zone at all, to pin how malformed and partial texts are read.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ads/model/calendar_day.h"
#include "ads/model/slot_time.h"
#include "support/coreutils_date.h"

namespace oblanto {
namespace {

using testing::byDate;

TEST(SlotTime, LocalTimesMeetTheZoneRulesOfCoreutils) {
  struct Case {
    const char* zone;
    CalendarDay day;
    const char* time;
    std::string local;  // as date reads it
  };
  for (const auto& c : std::vector<Case>{
           {"America/New_York", {2025, 3, 10}, "06:00", "2025-03-10 06:00"},
           {"America/New_York", {2025, 3, 9}, "02:30", "2025-03-09 03:30"},       // in the gap: moved forward
           {"America/New_York", {2025, 11, 2}, "01:30", "2025-11-02 01:30 EDT"},  // repeated: the first
           {"Europe/Berlin", {2025, 3, 30}, "22:00", "2025-03-30 22:00"},
           {"Pacific/Auckland", {2025, 3, 10}, "23:59", "2025-03-10 23:59"},
           {"Asia/Kolkata", {2025, 3, 10}, "06:00", "2025-03-10 06:00"},
           {"UTC", {2025, 3, 10}, "24:00", "2025-03-11 00:00"},
       }) {
    const TimeZone zone = *TimeZone::named(c.zone);
    // "24:00" is accepted as the end of the day, so on 10 March it gives 00:00 of the 11th.
    EXPECT_EQ(dateForTime(c.time, c.day.start(zone), false, zone), byDate(c.zone, c.local)) << c.zone << " " << c.local;
  }
  for (const char* name : {"Europe/Berlin", "America/New_York", "Pacific/Auckland"}) {
    const TimeZone zone = *TimeZone::named(name);
    const CalendarDay day{2025, 3, 30};
    EXPECT_EQ(day.start(zone), byDate(name, "2025-03-30 00:00")) << name;
  }
  const TimeZone berlin = *TimeZone::named("Europe/Berlin");
  const CalendarDay sunday{2025, 3, 30};
  // Clocks jump from 02:00 to 03:00 that Sunday, so adding 24 hours to a day's start would miss
  // the next one.
  EXPECT_EQ(sunday.plusDays(1).start(berlin) - sunday.start(berlin), std::chrono::hours(23));
}

TEST(SlotTime, TheGmtFlagTakesTheDateOfGmt) {
  const TimeZone newYork = *TimeZone::named("America/New_York");
  const TimePoint earlyGmt = byDate("UTC", "2025-03-10 02:00");  // still 2025-03-09 in New York
  // Only the date comes from GMT, here the 10th; 06:00 is still read on New York's clock.
  EXPECT_EQ(dateForTime("06:00", earlyGmt, true, newYork), byDate("America/New_York", "2025-03-10 06:00"));
  EXPECT_EQ(dateForTime("06:00", earlyGmt, false, newYork), byDate("America/New_York", "2025-03-09 06:00"));
}

TEST(SlotTime, TextsThatFormNoTime) {
  const TimeZone utc = TimeZone::utc();
  for (const char* text : {"", "06", "25:00", "12:60", "-1:00", "24:01", ":"})
    EXPECT_FALSE(dateForTime(text, TimePoint{}, false, utc)) << text;
  // Letters in the hour count as 0, and seconds are dropped: "7:5:59" gives 425 minutes.
  EXPECT_EQ(dateForTime("ab:30", TimePoint{}, false, utc), TimePoint(std::chrono::minutes(30)));
  EXPECT_EQ(dateForTime("7:5:59", TimePoint{}, false, utc), TimePoint(std::chrono::minutes(7 * 60 + 5)));
}

TEST(SlotTime, SecondsOfDay) {
  // Here a lone number is seconds, though dateForTime refuses "06".
  for (const auto& [text, seconds] : std::vector<std::pair<const char*, double>>{
           {"08:30", 30600}, {"08:30:15", 30615}, {"", 0}, {"x:30", 1800}, {"20:00", 72000}, {"45", 45}}) {
    EXPECT_EQ(secondsOfDay(text), seconds) << text;
  }
}

}  // namespace
}  // namespace oblanto
