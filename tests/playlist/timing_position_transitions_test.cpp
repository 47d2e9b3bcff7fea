/*
 * Checks how the timing, position and transition records of a content element are decoded from
 * XML, which inputs they refuse and that they survive being written and read again. Most cases are
 * rows of XML beside an expected outcome, either "ok" or the name of the decoding error. The
 * records differ in strictness: a position refuses a number that is not finite, a time has a few
 * keys that fall back to defaults, and a transition replaces a bad half without an error. The last
 * test calls the animation keyword parser directly and watches what it reports.
 */
#include <gtest/gtest.h>

#include "decode_support.h"
#include "playlist/model/content/position_type.h"
#include "playlist/model/content/time_type.h"
#include "playlist/model/content/transitions_type.h"
#include "playlist/model/reading/keyed_writer.h"

namespace oblanto {
namespace {

using testing::decodeOk;
using testing::outcome;

// The mode is derived and not read: without start it is nostart whatever loop says, and with start
// it is loop or next. The last row gives a mode of "once", which changes nothing.
TEST(TimeType, ModeFollowsStartAndLoop) {
  struct Row {
    const char* start;
    const char* loop;
    const char* extra;
    PlaybackType mode;
  };
  const Row rows[] = {{"true", "true", "", PlaybackType::loop},
                      {"true", "false", "", PlaybackType::next},
                      {"false", "true", "", PlaybackType::nostart},
                      {"0", "0", "", PlaybackType::nostart},
                      {"yes", "no", R"( mode="once")", PlaybackType::next}};
  for (const auto& row : rows) {
    const auto t = decodeOk<TimeType>(std::string(R"(<time durationtype="absolute" childplayback="x" duration="5" delay="0.5" start=")") +
                                      row.start + R"(" loop=")" + row.loop + "\"" + row.extra + "/>");
    EXPECT_EQ(t.mode, row.mode) << row.start << " " << row.loop;
    EXPECT_EQ(t.duration, 5.0f);
    EXPECT_EQ(t.delay, 0.5f);
  }
}

// The base holds the six required keys; each row adds to it or spells out its own element. The
// first three rows are decoded again below by index, so they must stay first and in this order.
TEST(TimeType, DefaultsAndFailures) {
  const std::string base = R"(durationtype="infinite" childplayback="" duration="20" start="true" delay="0" loop="false")";
  const auto plain = decodeOk<TimeType>("<time " + base + "/>");
  EXPECT_EQ(plain.calculated, "0.0");
  EXPECT_FALSE(plain.leading);
  EXPECT_FALSE(plain.random);

  struct Row {
    std::string xml;
    std::string outcome;
  };
  const Row rows[] = {
      {"<time " + base + R"( leading="1" random="yes" calculated="12.5"/>)", "ok"},
      {"<time " + base + R"( random="maybe"/>)", "ok"},                     // random never fails
      {"<time " + base + R"(><calculated><a/></calculated></time>)", "ok"},  // nor calculated
      {"<time " + base + R"( leading="maybe"/>)", "typeMismatch"},
      {R"(<time durationtype="a" childplayback="" duration="1" start="true" loop="true"/>)", "keyNotFound"},
      {R"(<time durationtype="a" childplayback="" duration="one" start="true" delay="0" loop="true"/>)", "typeMismatch"},
      {R"(<time childplayback="" duration="1" start="true" delay="0" loop="true"/>)", "keyNotFound"},
      {"<time/>", "valueNotFound"},
  };
  // A missing key, an unreadable value and an element that holds nothing are told apart by their
  // outcomes.
  for (const auto& row : rows) EXPECT_EQ(outcome(decodeXml<TimeType>(row.xml)), row.outcome) << row.xml;
  const auto extras = decodeOk<TimeType>(rows[0].xml);
  EXPECT_TRUE(extras.leading);
  EXPECT_TRUE(extras.random);
  EXPECT_EQ(extras.calculated, "12.5");
  // What was let through has become the default: random "maybe" is false, and calculated with an
  // element inside is "0.0".
  EXPECT_FALSE(decodeOk<TimeType>(rows[1].xml).random);
  EXPECT_EQ(decodeOk<TimeType>(rows[2].xml).calculated, "0.0");
}

// Here the derivation runs the other way: the caller gives the mode, and loop follows from it. The
// last argument is random.
TEST(TimeType, BuiltInCode) {
  const auto looping = TimeType::make("infinite", "", 20, true, 0, PlaybackType::loop, false);
  EXPECT_TRUE(looping.loop);
  EXPECT_FALSE(looping.leading);
  EXPECT_EQ(looping.calculated, "0.0");
  const auto next = TimeType::make("infinite", "", 20, true, 0, PlaybackType::next, true);
  EXPECT_FALSE(next.loop);
  EXPECT_TRUE(next.random);
  EXPECT_EQ(next.mode, PlaybackType::next);
}

// The mode is written although reading derives it again, so a record comes back equal only if its
// mode agrees with its start and loop, as it does here.
TEST(TimeType, WritesAllTenKeysAndReadsBack) {
  const auto t = TimeType::make("absolute", "c", 8, true, 0.25f, PlaybackType::loop, true);
  const auto xml = encodeXml(t, "time");
  EXPECT_NE(xml.find("<mode>loop</mode>"), std::string::npos) << xml;
  EXPECT_EQ(decodeOk<TimeType>(xml), t);
}

// "inf" and "nan" do parse as numbers, so they get past the type check and are refused as
// invalidPosition, while "left" is no number and gives typeMismatch. 1e39 is refused as well,
// being beyond the largest float of about 3.4e38. Negative values and a relative width above 1 are
// accepted.
TEST(PositionType, EveryNumberMustBeFinite) {
  struct Row {
    const char* attributes;
    std::string outcome;
  };
  const Row rows[] = {
      {R"(type="relative" x="-0.5" y="0" z="3" width="2" height="0.5")", "ok"},
      {R"(type="absolute" x="0" y="0" z="0" width="inf" height="1")", "invalidPosition"},
      {R"(type="absolute" x="0" y="0" z="0" width="nan" height="1")", "invalidPosition"},
      {R"(type="absolute" x="-inf" y="0" z="0" width="1" height="1")", "invalidPosition"},
      {R"(type="absolute" x="0" y="1e39" z="0" width="1" height="1")", "invalidPosition"},
      {R"(type="absolute" x="0" y="0" z="NaN" width="1" height="1")", "invalidPosition"},
      {R"(type="absolute" x="0" y="0" z="0" width="1" height="-Infinity")", "invalidPosition"},
      {R"(type="absolute" x="0" y="0" z="0" width="1")", "keyNotFound"},
      {R"(x="0" y="0" z="0" width="1" height="1")", "keyNotFound"},
      {R"(type="absolute" x="left" y="0" z="0" width="1" height="1")", "typeMismatch"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(outcome(decodeXml<PositionType>(std::string("<position ") + row.attributes + "/>")), row.outcome)
        << row.attributes;
  const auto p = decodeOk<PositionType>(std::string("<position ") + rows[0].attributes + "/>");
  EXPECT_EQ(p, (PositionType{"relative", -0.5f, 0, 3, 2, 0.5f}));
  EXPECT_EQ(decodeOk<PositionType>(encodeXml(p, "position")), p);
}

// Either half may be missing and is then the default, linear with no duration and no animation;
// only a transition that holds nothing at all fails.
TEST(TransitionsType, HalvesFallBackToTheDefault) {
  const auto def = TransitionType::defaultTransition();
  EXPECT_EQ(def.easing, TimingType::linear);
  EXPECT_EQ(def.duration, 0.0f);
  EXPECT_EQ(def.speed, std::nullopt);
  EXPECT_EQ(def.direction, std::nullopt);
  EXPECT_EQ(def.type, animationType::noAnimation);

  const auto onlyOut =
      decodeOk<TransitionsType>(R"(<transition><out easing="easeOut" duration="1.5" type="fade" direction="left"/></transition>)");
  EXPECT_EQ(onlyOut.in, def);
  EXPECT_EQ(onlyOut.out.easing, TimingType::easeOut);
  EXPECT_EQ(onlyOut.out.duration, 1.5f);
  EXPECT_EQ(onlyOut.out.type, animationType::fade);
  EXPECT_EQ(onlyOut.out.direction, directionType::left);
  EXPECT_EQ(onlyOut.out.animation(), "fade");

  // Empty or malformed halves are the default, silently.
  const auto bad = decodeOk<TransitionsType>(R"(<transition><in/><out duration="long"/></transition>)");
  EXPECT_EQ(bad.in, def);
  EXPECT_EQ(bad.out, def);
  EXPECT_EQ(outcome(decodeXml<TransitionsType>("<transition/>")), "valueNotFound");
  const auto t = decodeOk<TransitionsType>(R"(<transition><in speed="2" type="none"/><out type="flingo"/></transition>)");
  // Records are compared, not texts, so the XML written may differ from the XML read.
  EXPECT_EQ(decodeOk<TransitionsType>(encodeXml(t, "transition")), t);
}

// "none" and an unknown keyword both give noAnimation; the report is what tells them apart.
TEST(TransitionType, KeywordParserReportsUnknownTypes) {
  testing::CloudReports reports;
  EXPECT_EQ(TransitionType::parseType("none"), animationType::noAnimation);
  EXPECT_EQ(TransitionType::parseType("fade"), animationType::fade);
  EXPECT_EQ(TransitionType::parseType("flingo"), animationType::flingo);
  EXPECT_EQ(TransitionType::parseType("zoomin"), animationType::zoomin);
  // Checked before the unknown keyword is parsed, so that the single report below can only come
  // from "sparkle".
  EXPECT_TRUE(reports.reports().empty());
  EXPECT_EQ(TransitionType::parseType("sparkle"), animationType::noAnimation);
  const auto seen = reports.reports();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].message, "Unknown type of animation or transition sparkle");
  EXPECT_EQ(seen[0].level, LogLevel::notice);
}

}  // namespace
}  // namespace oblanto
