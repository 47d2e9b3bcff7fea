/*
 * Checks how a TimeZone is chosen from the TZ variable and how it converts between local
 * date-times and points in time. The zone rules are tested where they are least regular: the
 * skipped hour, the repeated hour and offsets that are not whole hours.
 */
#include <gtest/gtest.h>

#include "base/model/time_zone.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;

TEST(TimeZone, CurrentFollowsTheTzVariable) {
  {
    testing::ScopedEnv tz("TZ", "Asia/Tokyo");
    EXPECT_EQ(TimeZone::current().name(), "Asia/Tokyo");
  }
  {
    testing::ScopedEnv tz("TZ", ":America/Chicago");
    EXPECT_EQ(TimeZone::current().name(), "America/Chicago");
  }
  {
    testing::ScopedEnv tz("TZ", "Not/AZone");
    EXPECT_EQ(TimeZone::current().name(), "UTC");
  }
}

TEST(TimeZone, DaylightSavingGapsAndRepeats) {
  const auto berlin = *TimeZone::named("Europe/Berlin");
  // 2026-03-29 02:30 does not exist in Berlin: it lands an hour later, at 03:30 summer time.
  const TimePoint skipped = berlin.fromLocal({2026, 3, 29, 2, 30, 0, 0});
  const auto after = berlin.toLocal(skipped);
  EXPECT_EQ(after.hour, 3);
  EXPECT_EQ(after.minute, 30);
  // 2026-10-25 02:30 happens twice; the first one (summer time, UTC+2) is taken.
  const TimePoint repeated = berlin.fromLocal({2026, 10, 25, 2, 30, 0, 0});
  // 02:30 at UTC+2 is 00:30 UTC; taking the second 02:30, at UTC+1, would give 01:30 UTC.
  EXPECT_EQ(repeated, TimeZone::utc().fromLocal({2026, 10, 25, 0, 30, 0, 0}));
  EXPECT_EQ(berlin.offsetAt(repeated), 2h);
  EXPECT_EQ(berlin.offsetAt(repeated + 1h), 1h);
}

TEST(TimeZone, RoundTripKeepsMilliseconds) {
  // Apart from UTC these zones have offsets with minutes, such as +5:30 for Kolkata.
  for (const char* name : {"UTC", "Asia/Kolkata", "America/St_Johns", "Pacific/Chatham"}) {
    SCOPED_TRACE(name);
    const auto zone = *TimeZone::named(name);
    const LocalDateTime l{2026, 6, 15, 13, 45, 30, 789, 1};
    EXPECT_EQ(zone.toLocal(zone.fromLocal(l)), l);
  }
}

}  // namespace
}  // namespace oblanto
