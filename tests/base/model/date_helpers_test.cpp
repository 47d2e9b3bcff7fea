/*
 * Checks how dates are parsed, formatted and compared by day, in zones on both sides of UTC. Where
 * a helper uses the system's zone, the test sets TZ for a scope and builds the expected instant
 * from the zone's name, so the two ways must agree. The formatter class is tested with tables of
 * patterns, under TZ set to UTC or with UTC passed in. The shared formatters are called again
 * after TZ changes, since they must not hold on to an earlier zone.
 */
#include <gtest/gtest.h>

#include "base/model/date_helpers.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnv;

// Zones on both sides of UTC, one with a half-hour offset.
const char* const kZones[] = {"UTC", "Europe/Berlin", "America/New_York", "Asia/Kolkata", "Pacific/Auckland"};

// The name must be one that TimeZone::named knows, because its result is dereferenced as it comes.
TimePoint localTime(const char* zone, LocalDateTime l) { return TimeZone::named(zone)->fromLocal(l); }

TEST(DateHelpers, WeekdayNameIsEnglishLowerCaseInTheCurrentZone) {
  for (const char* zone : kZones) {
    SCOPED_TRACE(zone);
    ScopedEnv tz("TZ", zone);
    // A German locale in the environment must not turn the names into German ones.
    ScopedEnv lang("LANG", "de_DE.UTF-8");
    // 2026-12-13 is a Sunday; noon local time is a Sunday in every zone.
    EXPECT_EQ(weekdayName(localTime(zone, {2026, 12, 13, 12, 0, 0, 0})), "sunday");
    // The first and the last millisecond of a local day are where a wrong offset shows. Monday
    // 00:00 in Kolkata is still Sunday 18:30 in UTC, and the last moment of Saturday in New York
    // is already Sunday there.
    EXPECT_EQ(weekdayName(localTime(zone, {2026, 12, 14, 0, 0, 0, 0})), "monday");
    EXPECT_EQ(weekdayName(localTime(zone, {2026, 12, 19, 23, 59, 59, 999})), "saturday");
  }
  // The same instant is a different weekday on each side of the date line.
  const TimePoint instant = localTime("UTC", {2026, 12, 13, 23, 30, 0, 0});
  ScopedEnv west("TZ", "America/Los_Angeles");
  // 23:30 UTC is 15:30 on Sunday in Los Angeles and 12:30 on Monday in Auckland.
  EXPECT_EQ(weekdayName(instant), "sunday");
  ScopedEnv east("TZ", "Pacific/Auckland");
  EXPECT_EQ(weekdayName(instant), "monday");
}

TEST(DateHelpers, TimeOfDayParsesOntoTheDefaultDate) {
  for (const char* zone : kZones) {
    SCOPED_TRACE(zone);
    ScopedEnv tz("TZ", zone);
    const TimePoint now = localTime(zone, {2026, 12, 16, 15, 10, 0, 0});
    // The pattern has no date, so the day comes from the second argument, read in the current
    // zone. In Auckland the result is 19:30 UTC on the 15th, yet it must count as the same day as
    // now.
    const auto parsed = timeMillisFormatter().parse("08:30:00.000", now);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, localTime(zone, {2026, 12, 16, 8, 30, 0, 0}));
    EXPECT_TRUE(isSameDay(*parsed, now));
    EXPECT_EQ(timeMillisFormatter().format(*parsed), "08:30:00.000");
  }
}

// An empty expected value means that the text must be rejected.
struct ParseCase {
  const char* pattern;
  const char* text;
  std::optional<LocalDateTime> expected;  // in UTC
};

TEST(DateFormatter, ParsesAndRejectsByPattern) {
  // The formatters below are given no zone and follow the system's, while the results are turned
  // back into fields with UTC. Both must be the same zone for the fields to match.
  ScopedEnv tz("TZ", "UTC");
  // The pattern has to match the whole text, and the values must exist in the calendar and on the
  // clock. With "hh", 12 AM is hour 0 and 12 PM is hour 12, so 07:45 PM gives 19:45, and 13 is
  // refused. Fields that the pattern lacks come from midnight on 1 January 2000 when there is no
  // default date.
  const ParseCase cases[] = {
      {"yyyy-MM-dd'T'HH:mm:ss.SSS", "2026-03-29T02:30:15.250", LocalDateTime{2026, 3, 29, 2, 30, 15, 250}},
      {"yyyy-MM-dd'T'HH:mm:ss.SSS", "2026-03-29T02:30:15", std::nullopt},  // fraction missing
      {"yyyy-MM-dd'T'HH:mm:ss", "2026-03-29T02:30:15", LocalDateTime{2026, 3, 29, 2, 30, 15, 0}},
      {"yyyy-MM-dd'T'HH:mm:ss.SSS", "2026-03-29T02:30:15.250Z", std::nullopt},  // trailing text
      {"yyyy-MM-dd", "2026-02-30", std::nullopt},                               // no such day
      {"yyyy-MM-dd", "2028-02-29", LocalDateTime{2028, 2, 29, 0, 0, 0, 0}},
      {"HH:mm:ss.SSS", "24:00:00.000", std::nullopt},
      {"HH:mm:ss.SSS", "23:59:59.999", LocalDateTime{2000, 1, 1, 23, 59, 59, 999}},  // no default date
      {"hh:mm a", "12:05 AM", LocalDateTime{2000, 1, 1, 0, 5, 0, 0}},
      {"hh:mm a", "12:05 PM", LocalDateTime{2000, 1, 1, 12, 5, 0, 0}},
      {"hh:mm a", "07:45 PM", LocalDateTime{2000, 1, 1, 19, 45, 0, 0}},
      {"hh:mm a", "13:00 PM", std::nullopt},
      {"yyyy'-'MM'-'dd'--'HH'-'mm'-'ss'-'SSS", "2026-12-16--08-00-00-123", LocalDateTime{2026, 12, 16, 8, 0, 0, 123}},
      {"yyyy-MM-dd", "", std::nullopt},
      {"yyyy-MM-dd", "abcd-ef-gh", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " <- " + c.text);
    const auto parsed = DateFormatter(c.pattern).parse(c.text);
    if (!c.expected) {
      EXPECT_FALSE(parsed);
      continue;
    }
    ASSERT_TRUE(parsed);
    auto local = TimeZone::utc().toLocal(*parsed);
    // The expected values are written without a weekday, so the one from toLocal is cleared before
    // the two are compared.
    local.weekday = 0;
    EXPECT_EQ(local, *c.expected);
  }
}

TEST(DateFormatter, FormatsEveryField) {
  const TimeZone utc = TimeZone::utc();
  const TimePoint t = utc.fromLocal({2026, 7, 4, 21, 5, 9, 42});
  // No default date is given, and the zone is passed in, so TZ plays no part. The 42 ms are padded
  // to three digits.
  EXPECT_EQ(DateFormatter("yyyy-MM-dd'T'HH:mm:ss.SSS", std::nullopt, utc).format(t), "2026-07-04T21:05:09.042");
  EXPECT_EQ(DateFormatter("hh:mm a", std::nullopt, utc).format(t), "09:05 PM");
  EXPECT_EQ(DateFormatter("EEEE, EEE", std::nullopt, utc).format(t), "Saturday, Sat");
  // Quoted text is copied as it is, and two quotes inside it stand for one.
  EXPECT_EQ(DateFormatter("'it''s' HH 'o''clock'", std::nullopt, utc).format(t), "it's 21 o'clock");
}

TEST(DateHelpers, SharedFormattersHaveTheirPatterns) {
  EXPECT_EQ(timeMillisFormatter().pattern(), "HH:mm:ss.SSS");
  EXPECT_EQ(hourMinuteFormatter().pattern(), "hh:mm a");
  EXPECT_EQ(timestampFormatter().pattern(), "yyyy-MM-dd'T'HH:mm:ss.SSS");
  // The two time-only patterns need a date from elsewhere to give an instant; the timestamp
  // pattern carries its own.
  EXPECT_TRUE(timeMillisFormatter().defaultDate());
  EXPECT_TRUE(hourMinuteFormatter().defaultDate());
  EXPECT_FALSE(timestampFormatter().defaultDate());
}

TEST(DateHelpers, SharedFormattersFollowAChangeOfTheSystemZone) {
  const TimePoint t = TimeZone::utc().fromLocal({2026, 12, 16, 12, 0, 0, 0});
  {
    ScopedEnv tz("TZ", "Europe/Berlin");
    EXPECT_EQ(timestampFormatter().format(t), "2026-12-16T13:00:00.000");
    EXPECT_EQ(hourMinuteFormatter().format(t), "01:00 PM");
  }
  {
    ScopedEnv tz("TZ", "America/New_York");
    EXPECT_EQ(timestampFormatter().format(t), "2026-12-16T07:00:00.000");
    EXPECT_EQ(timeMillisFormatter().format(t), "07:00:00.000");
    // Parsing must follow the zone too: 07:00 read as New York time is 12:00 UTC again.
    EXPECT_EQ(*timestampFormatter().parse("2026-12-16T07:00:00.000"), t);
  }
}

TEST(DateHelpers, IsSameDay) {
  for (const char* zone : kZones) {
    SCOPED_TRACE(zone);
    ScopedEnv tz("TZ", zone);
    // In Auckland these two moments fall on different UTC days, the 15th and the 16th, so
    // comparing days in UTC would fail here.
    const TimePoint justAfterMidnight = localTime(zone, {2026, 12, 16, 0, 0, 0, 1});
    const TimePoint justBeforeMidnight = localTime(zone, {2026, 12, 16, 23, 59, 59, 999});
    EXPECT_TRUE(isSameDay(justAfterMidnight, justBeforeMidnight));
    // One millisecond is enough to cross midnight, so the distance between two instants does not
    // decide.
    EXPECT_FALSE(isSameDay(justBeforeMidnight, justBeforeMidnight + 1ms));
    EXPECT_FALSE(isSameDay(justAfterMidnight, justAfterMidnight + 24h));
    // same day and month, another year
    EXPECT_FALSE(isSameDay(justAfterMidnight, localTime(zone, {2025, 12, 16, 0, 0, 0, 1})));
  }
}

TEST(DateHelpers, IsBetween) {
  const TimePoint a = TimeZone::utc().fromLocal({2026, 1, 1, 0, 0, 0, 0});
  const TimePoint b = a + 10h;
  struct Case {
    TimePoint date;
    std::optional<TimePoint> first, second;
    bool expected;
  };
  // Both bounds count as inside and may come in either order. When they are equal, just that
  // instant is inside. A missing bound gives false, even for a date equal to the other bound.
  const Case cases[] = {
      {a + 5h, a, b, true},  {a + 5h, b, a, true},   {a, a, b, true},
      {b, b, a, true},       {a - 1ms, a, b, false}, {b + 1ms, b, a, false},
      {a, a, a, true},       {a + 1ms, a, a, false}, {a, std::nullopt, b, false},
      {a, a, std::nullopt, false}, {a, std::nullopt, std::nullopt, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(isBetween(cases[i].date, cases[i].first, cases[i].second), cases[i].expected);
  }
}

}  // namespace
}  // namespace oblanto
