/*
 * Pins down how texts from content become playback values: which characters a schedule text keeps,
 * how long a slide lasts and which timing a transition gets by default. The cases are tables of
 * input and expected result, and each failure prints its input.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "playback/model/filter_schedule_text.h"
#include "playback/model/slide_duration.h"
#include "playback/model/transition_timing.h"

namespace oblanto {
namespace {

// Dropped characters leave no substitute: the spaces on both sides of "/" stay and become two, and
// "Grüße" loses both non-ASCII letters.
TEST(FilterScheduleText, KeepsOnlyTheAllowedCharacters) {
  const std::pair<const char*, const char*> rows[] = {
      {"", ""},
      {"Morning, 08:00-12:00; main_1.", "Morning, 08:00-12:00; main_1."},
      {"tab\there", "tab\there"},
      {"line\nbreak\r", "linebreak"},
      {"\"quoted\" (x) / y!", "quoted x  y"},
      {"Grüße", "Gre"},
  };
  for (auto [in, out] : rows) EXPECT_EQ(filterScheduleText(in), out) << in;
}

// The whole text must be a plain positive number, so "10s" and "+5" fall back to 20 seconds. The
// word "infinite" counts in lower case alone.
TEST(SlideDuration, CalculatedText) {
  const std::pair<const char*, double> rows[] = {
      {"10", 10.0},      {"7.5", 7.5},     {"0.25", 0.25},   {"20.0", 20.0},
      {"0.0", 20.0},     {"0", 20.0},      {"-3", 20.0},     {"", 20.0},
      {"abc", 20.0},     {"10s", 20.0},    {"nan", 20.0},    {"inf", 20.0},
      {"+5", 20.0},      {"Infinite", 20.0},
  };
  for (auto [text, seconds] : rows) EXPECT_DOUBLE_EQ(slideDuration(text), seconds) << text;
  EXPECT_TRUE(std::isinf(slideDuration("infinite")));
  // A slide timed "infinite" that carries no time of its own plays until something ends it; one
  // that carries a time, or a text that is no time, keeps it.
  for (const char* none : {"0.0", "0", "-3"}) EXPECT_TRUE(std::isinf(slideDuration(none, "infinite"))) << none;
  EXPECT_DOUBLE_EQ(slideDuration("12", "infinite"), 12.0);
  EXPECT_DOUBLE_EQ(slideDuration("abc", "infinite"), 20.0);
  EXPECT_DOUBLE_EQ(slideDuration("0.0", "absolute"), 20.0);
  EXPECT_DOUBLE_EQ(slideDuration("0.0", "Infinite"), 20.0);
}

TEST(TransitionType, DefaultTiming) {
  EXPECT_EQ(defaultTiming(animationType::movein), TimingType::easeInOut);
  EXPECT_EQ(defaultTiming(animationType::flip), TimingType::easeInOut);
  EXPECT_EQ(defaultTiming(animationType::flingo), TimingType::flingoElasticOut);
  EXPECT_EQ(defaultTiming(animationType::fade), TimingType::linear);
}

}  // namespace
}  // namespace oblanto
