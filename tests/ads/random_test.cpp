#include <gtest/gtest.h>

#include "ads/model/random.h"

namespace oblanto {
namespace {

TEST(Random, IsTheReferenceGenerator) {
  // The standard fixes the 10,000th output from the reference's default seed.
  Random random(5489);
  std::uint32_t output = 0;
  for (int i = 0; i < 10000; ++i) output = random.genrandInt32();
  EXPECT_EQ(output, 4123659995u);
  Random a(2103045120u), b(2103045120u);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(a.draw(), b.draw());
}

TEST(Random, DrawsAreFractionsWithBothEnds) {
  EXPECT_EQ(Random::fraction(0), 0.0);
  EXPECT_EQ(Random::fraction(4294967295u), 1.0);
  EXPECT_LT(Random::fraction(4294967294u), 1.0);
}

TEST(Random, TheSeedIsTheDayWhereverAndWheneverItIsPlanned) {
  // The low 32 bits of 1741564800000, the milliseconds of 2025-03-10 00:00 GMT.
  EXPECT_EQ(Random::seedOf(CalendarDay{2025, 3, 10}), 2103045120u);
  const TimePoint noonBerlin = TimePoint(std::chrono::seconds(1741604400));  // 2025-03-10 12:00 in Berlin
  for (const char* name : {"Europe/Berlin", "UTC", "Asia/Kolkata"}) {
    const TimeZone zone = *TimeZone::named(name);
    const CalendarDay day = CalendarDay::of(noonBerlin, zone);
    EXPECT_EQ(Random::seedOf(day), Random::seedOf(CalendarDay::of(day.start(zone), zone))) << name;
    EXPECT_EQ(Random::seedOf(day), 2103045120u) << name;
  }
}

}  // namespace
}  // namespace oblanto
