#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cmath>

#include "playback/model/filter_schedule_text.h"
#include "playback/model/slide_duration.h"
#include "playback/model/transition_type.h"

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

TEST(TransitionType, ParseTypeAcceptsNoneAndEveryRawValue) {
  EXPECT_EQ(TransitionType::parseType("none"), animationType::noAnimation);
  EXPECT_EQ(TransitionType::parseType("fade"), animationType::fade);
  EXPECT_EQ(TransitionType::parseType("flingo"), animationType::flingo);
  EXPECT_EQ(TransitionType::parseType("gallery"), animationType::gallery);
  EXPECT_EQ(TransitionType::parseType("noAnimation"), animationType::noAnimation);
  EXPECT_EQ(TransitionType::parseType("sparkle"), animationType::noAnimation);
}

TEST(TransitionType, DefaultTiming) {
  EXPECT_EQ(defaultTiming(animationType::movein), TimingType::easeInOut);
  EXPECT_EQ(defaultTiming(animationType::flip), TimingType::easeInOut);
  EXPECT_EQ(defaultTiming(animationType::flingo), TimingType::flingoElasticOut);
  EXPECT_EQ(defaultTiming(animationType::fade), TimingType::linear);
}

std::optional<TransitionType> decode(const char* xml, std::string* error = nullptr) {
  static pugi::xml_document doc;
  doc.load_string(xml);
  return decodeTransitionType(doc.document_element(), error);
}

TEST(TransitionType, DecodesAttributesAndChildren) {
  auto t = decode(R"(<in easing="easeOut" type="fade"><duration> 1.5 </duration><direction>left</direction></in>)");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->easing, TimingType::easeOut);
  EXPECT_EQ(t->type, animationType::fade);
  EXPECT_EQ(t->animation, "fade");
  EXPECT_FLOAT_EQ(t->duration.value(), 1.5F);
  EXPECT_EQ(t->direction, directionType::left);
  EXPECT_FALSE(t->speed);

  auto unknown = decode(R"(<out easing="bouncy" direction="sideways" type="sparkle"/>)");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->easing, TimingType::linear);
  EXPECT_FALSE(unknown->direction);
  EXPECT_EQ(unknown->type, animationType::noAnimation);
  EXPECT_EQ(unknown->animation, "sparkle");

  std::string error;
  EXPECT_FALSE(decode(R"(<in duration="fast"/>)", &error));
  EXPECT_NE(error.find("duration"), std::string::npos);
}

TEST(TransitionType, DefaultTransition) {
  const TransitionType t = TransitionType::defaultTransition();
  EXPECT_EQ(t.easing, TimingType::linear);
  EXPECT_EQ(t.duration, 0.0F);
  EXPECT_FALSE(t.speed);
  EXPECT_FALSE(t.direction);
  EXPECT_EQ(t.type, animationType::noAnimation);
}

}  // namespace
}  // namespace oblanto
