#include <gtest/gtest.h>

#include <cmath>

#include "playback/model/filter_schedule_text.h"
#include "playback/model/slide_duration.h"
#include "playback/model/transition_timing.h"

namespace oblanto {
namespace {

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

TEST(SlideDuration, CalculatedText) {
  const std::pair<const char*, double> rows[] = {
      {"10", 10.0},      {"7.5", 7.5},     {"0.25", 0.25},   {"20.0", 20.0},
      {"0.0", 20.0},     {"0", 20.0},      {"-3", 20.0},     {"", 20.0},
      {"abc", 20.0},     {"10s", 20.0},    {"nan", 20.0},    {"inf", 20.0},
      {"+5", 20.0},      {"Infinite", 20.0},
  };
  for (auto [text, seconds] : rows) EXPECT_DOUBLE_EQ(slideDuration(text), seconds) << text;
  EXPECT_TRUE(std::isinf(slideDuration("infinite")));
}

TEST(TransitionType, DefaultTiming) {
  EXPECT_EQ(defaultTiming(animationType::movein), TimingType::easeInOut);
  EXPECT_EQ(defaultTiming(animationType::flip), TimingType::easeInOut);
  EXPECT_EQ(defaultTiming(animationType::flingo), TimingType::flingoElasticOut);
  EXPECT_EQ(defaultTiming(animationType::fade), TimingType::linear);
}

}  // namespace
}  // namespace oblanto
