/*
 * Checks the calculations behind the clock widget and the date-and-time line. Metadata turns into
 * a style number, the number into an appearance, and style, frame size and local time into hand
 * angles, dial marks, colours and text sizes. Most tests walk a table of inputs and expected
 * results, and the label streamed after a check tells which case failed. No window or timer takes
 * part, and the tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "components/model/widget_style.h"
#include "widgets/clock/model/clock_appearance.h"
#include "widgets/clock/model/clock_face.h"
#include "widgets/ticker/model/date_and_time_format.h"

namespace oblanto {
namespace {

// Gives a list of exactly one entry. A value of nullopt leaves the entry present but without a
// value, a different input from the empty list of the first case below.
std::vector<MetaType> styleEntry(std::optional<std::string> value, std::string name = "style") {
  MetaType m;
  m.name = std::move(name);
  m.value = std::move(value);
  return {m};
}

// Text that is not wholly one decimal integer gives the default 1. So does a number too big for 64
// bits, which is not cut to the nearest limit. Unknown styles are not filtered here: 12 and -1
// come through, and clockAppearance deals with them.
TEST(WidgetStyle, ReadsAStrictDecimalInteger) {
  struct Case {
    std::vector<MetaType> metadata;
    std::int64_t style;
  };
  const Case cases[] = {
      {{}, 1},
      {styleEntry(std::nullopt), 1},
      {styleEntry(""), 1},
      {styleEntry("3"), 3},
      {styleEntry("+3"), 3},
      {styleEntry("12"), 12},
      {styleEntry("-1"), -1},
      {styleEntry(" 3"), 1},
      {styleEntry("3 "), 1},
      {styleEntry("3.0"), 1},
      {styleEntry("three"), 1},
      {styleEntry("0x3"), 1},
      {styleEntry("+-3"), 1},
      {styleEntry("99999999999999999999"), 1},
      {styleEntry("9223372036854775807"), INT64_MAX},
      {styleEntry("5", "Style"), 1},  // the name is compared exactly
  };
  for (const auto& c : cases) {
    const std::string shown = c.metadata.empty() ? "none" : c.metadata[0].value.value_or("(no value)");
    EXPECT_EQ(widgetStyle(c.metadata), c.style) << shown;
  }
  // The first entry of that name counts.
  auto two = styleEntry("4");
  two.push_back(styleEntry("7")[0]);
  EXPECT_EQ(widgetStyle(two), 4);
}

// Numbers outside 1 to 9 look like style 1. The first flag marks the digital styles 4 to 7, the
// second those with a date (5 and 7), the third those the view draws in black text (6 and 7).
TEST(ClockAppearance, FollowsTheStyleTable) {
  struct Case {
    std::int64_t style;
    ClockAppearance shown;
  };
  const Case cases[] = {
      {1, {1, false, false, false}},  {2, {2, false, false, false}}, {3, {3, false, false, false}},
      {4, {4, true, false, false}},   {5, {5, true, true, false}},   {6, {6, true, false, true}},
      {7, {7, true, true, true}},     {8, {8, false, false, false}}, {9, {9, false, false, false}},
      {0, {1, false, false, false}},  {-1, {1, false, false, false}}, {10, {1, false, false, false}},
      {12, {1, false, false, false}}, {INT64_MAX, {1, false, false, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(clockAppearance(c.style), c.shown) << c.style;
}

LocalDateTime at(int hour, int minute, int second) {
  LocalDateTime t;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

// The hour and minute hands creep, the second hand does not. At 9:30:45 the minute hand stands at
// 30 * 6 + 45 * 0.1 = 184.5 degrees and the hour hand at 9 * 30 + 30 * 0.5 + 45 / 120 = 285.375.
TEST(ClockFace, HandAnglesFollowTheLocalTime) {
  struct Case {
    LocalDateTime time;
    double hour, minute, second;
  };
  const Case cases[] = {
      {at(12, 0, 0), 0, 0, 0},
      {at(0, 0, 0), 0, 0, 0},
      {at(15, 0, 0), 90, 0, 0},
      {at(15, 30, 0), 105, 180, 0},
      {at(9, 30, 45), 285.375, 184.5, 270},
      {at(20, 10, 0), 245, 60, 0},  // 605 degrees, one lap on
      {at(9, 59, 59), 299.9916667, 359.9, 354},
  };
  for (const auto& c : cases) {
    const auto a = clockHandAngles(c.time);
    EXPECT_NEAR(a.hour, c.hour, 1e-6) << c.time.hour << ":" << c.time.minute << ":" << c.time.second;
    EXPECT_NEAR(a.minute, c.minute, 1e-6) << c.time.hour << ":" << c.time.minute;
    EXPECT_NEAR(a.second, c.second, 1e-6) << c.time.second;
  }
  // Milliseconds do not move the second hand.
  auto t = at(9, 30, 45);
  t.millisecond = 999;
  EXPECT_EQ(clockHandAngles(t).second, 270);
}

// top is centerY less half the diameter: 200 x 400 gives 200 - 100 = 100. A negative, NaN or
// infinite side counts as 0, so an infinite width gives diameter 0 and not the 100 that a plain
// minimum would.
TEST(ClockFace, TheFaceIsTheCentredCircleOfTheShorterSide) {
  struct Case {
    double w, h;
    double d, cx, cy, top;
  };
  const Case cases[] = {
      {400, 200, 200, 200, 100, 0},
      {200, 400, 200, 100, 200, 100},
      {300, 300, 300, 150, 150, 0},
      {0, 0, 0, 0, 0, 0},
      {1, 1000, 1, 0.5, 500, 499.5},
      {-5, 100, 0, 0, 50, 50},
      {NAN, 100, 0, 0, 50, 50},
      {INFINITY, 100, 0, 0, 50, 50},
  };
  for (const auto& c : cases) {
    const ClockFace f = clockFace(c.w, c.h);
    EXPECT_DOUBLE_EQ(f.diameter, c.d) << c.w << "x" << c.h;
    EXPECT_DOUBLE_EQ(f.centerX, c.cx) << c.w << "x" << c.h;
    EXPECT_DOUBLE_EQ(f.centerY, c.cy) << c.w << "x" << c.h;
    EXPECT_DOUBLE_EQ(f.top, c.top) << c.w << "x" << c.h;
  }
  const auto hands = clockHandShapes(200);
  EXPECT_NEAR(hands.minute.length, 74.074, 1e-3);
  EXPECT_NEAR(hands.minute.thickness, 3.333, 1e-3);
  EXPECT_DOUBLE_EQ(hands.hour.length, 50);
  EXPECT_DOUBLE_EQ(hands.second.length, 80);
  EXPECT_NEAR(hands.second.thickness, 1.667, 1e-3);
  // Corners of 5 points, no more than half the thickness.
  EXPECT_NEAR(hands.minute.cornerRadius, 1.667, 1e-3);
  // At 1200 the minute hand is 1200 / 60 = 20 thick; half of that would be 10, so the limit of 5
  // applies.
  EXPECT_DOUBLE_EQ(clockHandShapes(1200).minute.cornerRadius, 5);
  const auto none = clockHandShapes(0);
  EXPECT_EQ(none.second.length, 0);
  EXPECT_EQ(none.second.cornerRadius, 0);
}

// start counts from the top of the frame, not of the face: at 300 x 600 the face begins at 150,
// which moves the dots of style 1 from 3.75 to 153.75. Dots have length 0 and carry their diameter
// in width. The order of the groups matters, as they are compared index by index.
TEST(ClockFace, DialMarksPerStyleAndFrame) {
  struct Group {
    int count;
    double start, length, width;
    bool round;
    const char* colour;
  };
  struct Case {
    int style;
    double w, h;
    std::vector<Group> groups;
  };
  const Case cases[] = {
      // Style 1: dots centred 146.25 from the centre (150 - 3.75).
      {1, 300, 300, {{60, 3.75, 0, 2, true, "grey"}, {12, 3.75, 0, 3.75, true, "white"}, {4, 3.75, 0, 7.5, true, "white"}}},
      {1, 600, 300, {{60, 3.75, 0, 2, true, "grey"}, {12, 3.75, 0, 3.75, true, "white"}, {4, 3.75, 0, 7.5, true, "white"}}},
      {1, 300, 600, {{60, 153.75, 0, 2, true, "grey"}, {12, 153.75, 0, 3.75, true, "white"}, {4, 153.75, 0, 7.5, true, "white"}}},
      // Style 2: lengths from d, widths from the frame's width.
      {2, 300, 300, {{60, 0, 12, 1, false, "black"}, {12, 0, 24, 2.5, false, "black"}}},
      {2, 600, 300, {{60, 0, 12, 2, false, "black"}, {12, 0, 24, 5, false, "black"}}},
      {2, 300, 600, {{60, 150, 12, 1, false, "black"}, {12, 150, 24, 2.5, false, "black"}}},
      // Style 3: 0.02 of the height, widths w / 300 and w / 70.
      {3, 300, 300, {{60, 0, 6, 1, false, "white"}, {12, 0, 6, 300.0 / 70, false, "white"}}},
      {3, 200, 400, {{60, 100, 8, 200.0 / 300, false, "white"}, {12, 100, 8, 200.0 / 70, false, "white"}}},
      {8, 300, 300, {}},
      {9, 300, 300, {}},
  };
  for (const auto& c : cases) {
    const auto marks = dialMarks(c.style, c.w, c.h);
    ASSERT_EQ(marks.size(), c.groups.size()) << "style " << c.style;
    for (std::size_t i = 0; i < marks.size(); ++i) {
      const auto& want = c.groups[i];
      const auto& got = marks[i];
      const std::string where = "style " + std::to_string(c.style) + " " + std::to_string(int(c.w)) + "x" +
                                std::to_string(int(c.h)) + " group " + std::to_string(i);
      EXPECT_EQ(got.count, want.count) << where;
      EXPECT_NEAR(got.start, want.start, 1e-9) << where;
      EXPECT_NEAR(got.length, want.length, 1e-9) << where;
      EXPECT_NEAR(got.width, want.width, 1e-9) << where;
      EXPECT_EQ(got.round, want.round) << where;
      EXPECT_EQ(got.colour, want.colour) << where;
    }
  }
  // A frame of nothing draws marks of nothing.
  for (const auto& m : dialMarks(2, 0, 0)) EXPECT_EQ(m.width, 0);
}

// In styles 1 and 2 the discs come largest first. For a face of 300, style 1 has 300 / 20 = 15,
// 300 / 25 = 12 and 300 / 80 = 3.75.
TEST(ClockFace, CapsAndHandColoursPerStyle) {
  auto cap = centreCap(1, 300);
  ASSERT_EQ(cap.size(), 3U);
  EXPECT_DOUBLE_EQ(cap[0].diameter, 15);
  EXPECT_EQ(cap[0].colour, "white");
  EXPECT_DOUBLE_EQ(cap[1].diameter, 12);
  EXPECT_EQ(cap[1].colour, "blue");
  EXPECT_DOUBLE_EQ(cap[2].diameter, 3.75);
  EXPECT_EQ(cap[2].colour, "black");
  cap = centreCap(2, 300);
  ASSERT_EQ(cap.size(), 2U);
  EXPECT_DOUBLE_EQ(cap[0].diameter, 7.5);
  EXPECT_NEAR(cap[1].diameter, 4.615, 1e-3);
  EXPECT_EQ(centreCap(9, 300)[0].colour, "white");
  EXPECT_EQ(centreCap(8, 300)[0].colour, "black");
  EXPECT_EQ(centreCap(3, 300)[1].colour, "grey");

  struct Colours {
    int style;
    const char* hands;
    const char* second;
  };
  for (const auto& c : {Colours{1, "white", "orange"}, Colours{2, "black", "red"}, Colours{3, "white", "grey"},
                        Colours{8, "black", "red"}, Colours{9, "white", "red"}}) {
    EXPECT_EQ(clockHandColours(c.style).hands, c.hands) << c.style;
    EXPECT_EQ(clockHandColours(c.style).second, c.second) << c.style;
  }
}

// Entry i belongs to the numeral i + 1, so 12 comes last. Offsets are from the centre with y
// growing downwards, which makes the top -100. The radius is 240 / 2.4 = 100.
TEST(ClockFace, NumeralsOfStyleThree) {
  const auto n = numeralOffsets(240);  // r = 100
  EXPECT_NEAR(n[11].x, 0, 1e-9);       // 12 at the top
  EXPECT_NEAR(n[11].y, -100, 1e-9);
  EXPECT_NEAR(n[2].x, 100, 1e-9);  // 3 at the right
  EXPECT_NEAR(n[2].y, 0, 1e-9);
  EXPECT_NEAR(n[5].y, 100, 1e-9);  // 6 at the bottom
  EXPECT_NEAR(n[0].x, 50, 1e-9);   // 1 at 30 degrees
  EXPECT_DOUBLE_EQ(numeralFontSize(240), 24);
}

// The smaller of two limits wins: the width per character times 1.8, and the height, halved when a
// date is shown. At 400 x 100 the width allows 400 / 5 * 1.8 = 144 for the time alone, but 400 / 8
// * 1.8 = 90 once a date of 8 characters counts too.
TEST(DigitalClock, FontSizeFillsTheFrame) {
  struct Case {
    double w, h;
    std::size_t timeChars, dateChars;
    bool withDate;
    double size;
  };
  const Case cases[] = {
      {400, 100, 5, 8, false, 100},   // min(144, 100)
      {400, 100, 5, 8, true, 50},     // min(90, 50)
      {100, 100, 5, 8, false, 36},    // narrow: smaller, never wrapped
      {100, 400, 5, 10, true, 18},    // the longer text counts
      {400, 100, 8, 5, true, 50},
      {0, 0, 5, 8, true, 0},
      {1, 1000, 5, 8, false, 0.36},
      {400, 100, 0, 0, false, 100},  // no text: nothing to divide by
  };
  for (const auto& c : cases)
    EXPECT_NEAR(digitalClockFontSize(c.w, c.h, c.timeChars, c.dateChars, c.withDate), c.size, 1e-9)
        << c.w << "x" << c.h << " date " << c.withDate;
}

TEST(DateAndTimeLine, PlacedAndSizedByFractions) {
  const auto l = dateAndTimeLayout(1024, 576);
  EXPECT_DOUBLE_EQ(l.centerX, 850);
  EXPECT_DOUBLE_EQ(l.centerY, 45);
  EXPECT_NEAR(l.fontSize, 26.667, 1e-3);
  EXPECT_NEAR(l.spacing, 17.778, 1e-3);
  const auto none = dateAndTimeLayout(0, NAN);
  EXPECT_EQ(none.fontSize, 0);
  EXPECT_EQ(none.centerX, 0);
}

// Day, month and hour carry no leading zero, while the minute has two digits. The form is fixed,
// unlike the clock widget's own texts, which follow the system locale.
TEST(DateAndTimeLine, TextsAndRefresh) {
  LocalDateTime t{2026, 3, 5, 9, 5, 0, 0, 4};
  EXPECT_EQ(dateAndTimeDateText(t), "5.3.2026");
  EXPECT_EQ(dateAndTimeTimeText(t), "9:05");
  LocalDateTime eve{2026, 12, 31, 23, 59, 30, 0, 4};
  EXPECT_EQ(dateAndTimeDateText(eve), "31.12.2026");
  EXPECT_EQ(dateAndTimeTimeText(eve), "23:59");
  LocalDateTime midnight{2027, 1, 1, 0, 0, 0, 0, 5};
  EXPECT_EQ(dateAndTimeDateText(midnight), "1.1.2027");
  EXPECT_EQ(dateAndTimeTimeText(midnight), "0:00");
  EXPECT_EQ(dateAndTimeRefreshDelay(eve), std::chrono::seconds(30));
  // The delay is 60 less the second, so a full minute gives 60 and not 0, which would start the
  // next refresh at once.
  EXPECT_EQ(dateAndTimeRefreshDelay(midnight), std::chrono::seconds(60));
  LocalDateTime leap = eve;
  leap.second = 60;  // a leap second counts as the last one
  EXPECT_EQ(dateAndTimeRefreshDelay(leap), std::chrono::seconds(1));
}

}  // namespace
}  // namespace oblanto
