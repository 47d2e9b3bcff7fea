/*
 * Pins down what the infobar shows for given inputs: its sizes, which boxes appear, and the texts,
 * colours and glyphs inside them. The tests call free functions with plain values and compare the
 * results with literal expectations, mostly from tables that sit on both sides of a limit. Nothing
 * carries over from one test to the next. Several cases feed NaN, infinity, zero or absent values,
 * since the functions must answer those with a fixed fallback too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "menu/model/infobar_model.h"

namespace oblanto {
namespace {

constexpr double kSizeTol = 1e-9;

// Most sizes derive from the shorter side, 1080: the text is 0.02125 of it, the bar 2.2 text
// sizes, the margin 0.025 of it. The bar width is 1920 less two margins of 27, and the corner
// radius is half the bar height.
TEST(InfobarModel, SizesOfAFullHdScreenAtScaleTwo) {
  const InfobarSizes s = infobarSizes(1920, 1080);
  EXPECT_NEAR(s.textSize, 22.95, kSizeTol);
  EXPECT_NEAR(s.barHeight, 50.49, kSizeTol);
  EXPECT_NEAR(s.margin, 27, kSizeTol);
  EXPECT_TRUE(s.landscape);
  EXPECT_NEAR(s.barWidth, 1866, kSizeTol);
  EXPECT_NEAR(s.cornerRadius, 25.245, kSizeTol);
  EXPECT_NEAR(s.valueBoxWidth, 96.39, kSizeTol);
  EXPECT_NEAR(s.clockWidth(false), 105.57, kSizeTol);
  // Passing true widens the clock by exactly one text size, 22.95.
  EXPECT_NEAR(s.clockWidth(true), 128.52, kSizeTol);
  EXPECT_NEAR(s.badgeSize, 40.392, kSizeTol);
  EXPECT_NEAR(s.badgeGap, 5.049, kSizeTol);
  EXPECT_NEAR(s.wideGap, 28.8, kSizeTol);
  EXPECT_NEAR(s.midGap, 19.2, kSizeTol);
  EXPECT_NEAR(s.narrowGap, 9.6, kSizeTol);
  // The sizes are in points and the text is in pixels, so each side is multiplied by the scale.
  EXPECT_EQ(resolutionText(s.width, s.height, 2), "3840x2160");
}

// A 10000 by 100 window is sized by its 100, giving a text of 2.125. If either side is zero,
// negative, NaN or infinite, the sizes are 0 and the shape is not landscape.
TEST(InfobarModel, OddWindowsGiveFiniteSizes) {
  struct Row {
    double w, h;
    double s1, s2, p;
    bool landscape;
  };
  const std::vector<Row> rows{
      {1, 1, 0.02125, 0.04675, 0.025, false},
      {10000, 100, 2.125, 4.675, 2.5, true},
      {1300, 1000, 21.25, 46.75, 25, false},  // exactly 1.3 × H is not landscape
      {1301, 1000, 21.25, 46.75, 25, true},
      {0, 0, 0, 0, 0, false},
      {-5, std::numeric_limits<double>::quiet_NaN(), 0, 0, 0, false},
      {std::numeric_limits<double>::infinity(), 100, 0, 0, 0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h));
    const InfobarSizes s = infobarSizes(r.w, r.h);
    EXPECT_NEAR(s.textSize, r.s1, kSizeTol);
    EXPECT_NEAR(s.barHeight, r.s2, kSizeTol);
    EXPECT_NEAR(s.margin, r.p, kSizeTol);
    EXPECT_EQ(s.landscape, r.landscape);
    // A NaN width would fail here as well, since comparisons with NaN are false.
    EXPECT_GE(s.barWidth, 0);
  }
  // A scale of 0 or NaN counts as 1.
  EXPECT_EQ(resolutionText(1, 1, 0), "1x1");
  EXPECT_EQ(resolutionText(1920, 1080, std::numeric_limits<double>::quiet_NaN()), "1920x1080");
}

// Sync shows when it is enabled and not switched off, and the two difference boxes also need a
// slave. The resolution and network group looks at the enabled flag, not at whether sync is
// showing: a portrait screen with sync enabled but switched off still goes without it.
TEST(InfobarModel, ItemsBySyncRoleAndShape) {
  struct Row {
    bool enabled, master, off, landscape;
    bool sync, clockBox, videoBox, group;
  };
  const std::vector<Row> rows{
      {false, false, false, true, false, false, false, true},
      {false, false, false, false, false, false, false, true},  // no sync: the group whatever the shape
      {true, false, false, true, true, true, true, true},       // slave: three boxes
      {true, true, false, true, true, false, false, true},      // master: only the slide box
      {true, false, false, false, true, true, true, false},     // portrait with sync: no group
      {true, false, true, false, false, false, false, false},   // switched off by hand, still portrait
      {true, true, true, true, false, false, false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.enabled << r.master << r.off << r.landscape);
    const InfobarItems items = infobarItems(r.enabled, r.master, r.off, r.landscape);
    EXPECT_EQ(items.sync, r.sync);
    EXPECT_EQ(items.clockDifference, r.clockBox);
    EXPECT_EQ(items.videoDifference, r.videoBox);
    EXPECT_EQ(items.resolutionAndNetwork, r.group);
  }
}

// The value is rounded first, halves away from zero, then padded to four digits with any minus
// sign in front. So 9999.4 still fits, while 9999.5 becomes 10000 and gives ERR. -0.4 rounds to
// zero and must not keep its sign.
TEST(InfobarModel, FigureTexts) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<double, std::string>> rows{
      {9999.4, "9999"}, {9999.5, "ERR"}, {-9999.5, "ERR"}, {-9999.4, "-9999"}, {0.5, "0001"},
      {-0.4, "0000"},   {-0.5, "-0001"}, {-42, "-0042"},   {42, "0042"},       {0, "0000"},
      {nan, "ERR"},     {inf, "ERR"},    {-inf, "ERR"},    {1e300, "ERR"},
  };
  for (const auto& [value, text] : rows) {
    SCOPED_TRACE(value);
    EXPECT_EQ(syncFigureText(value), text);
  }
}

// The sign is ignored and both limits belong to the milder colour: up to 100 is green, up to 150
// orange, beyond that red. An empty id overrides the value, so even 500 gets the sync colour.
TEST(InfobarModel, FigureColoursByThreshold) {
  struct Row {
    double value;
    const char* id;
    FigureColour slide;
  };
  const std::vector<Row> slides{
      {100, "s1", FigureColour::green},  {-100, "s1", FigureColour::green}, {100.5, "s1", FigureColour::orange},
      {150, "s1", FigureColour::orange}, {150.5, "s1", FigureColour::red},  {-151, "s1", FigureColour::red},
      {0, "", FigureColour::sync},       {500, "", FigureColour::sync},
  };
  for (const Row& r : slides) {
    SCOPED_TRACE(::testing::Message() << r.value << " '" << r.id << "'");
    EXPECT_EQ(slideFigureColour(r.value, r.id), r.slide);
  }
  // With the default threshold 0 only an exact match is green.
  EXPECT_EQ(videoFigureColour(0, "v", 0), FigureColour::green);
  // Orange reaches 1.5 times the threshold, 60 for a threshold of 40. With 0 that band has no
  // width, so 0.1 is red at once.
  EXPECT_EQ(videoFigureColour(0.1, "v", 0), FigureColour::red);
  EXPECT_EQ(videoFigureColour(-40, "v", 40), FigureColour::green);
  EXPECT_EQ(videoFigureColour(60, "v", 40), FigureColour::orange);
  EXPECT_EQ(videoFigureColour(60.5, "v", 40), FigureColour::red);
  EXPECT_EQ(videoFigureColour(1000, "", 40), FigureColour::sync);
  EXPECT_EQ(toString(FigureColour::orange), "orange");
}

TEST(InfobarModel, GlyphTables) {
  // Each step includes its upper end: 0.25 still has the second glyph and 0.26 the third. The
  // first is for exactly 0.
  const std::vector<std::pair<float, char32_t>> volumes{{0.0f, 0xE410}, {0.25f, 0xE411}, {0.26f, 0xE412},
                                                        {0.5f, 0xE412}, {0.75f, 0xE413}, {1.0f, 0xE414}};
  for (const auto& [level, glyph] : volumes) EXPECT_EQ(volumeGlyph(level), glyph) << level;

  // The pairs -99/-88, -87/-75 and -74/-63 are the two ends of one step each. An absent reading
  // gets the same glyph as the strongest signal, not the weakest.
  const std::vector<std::pair<std::optional<int>, char32_t>> signals{
      {-100, 0xE426},         {-99, 0xE427},  {-88, 0xE427}, {-87, 0xE428}, {-75, 0xE428},
      {-74, 0xE429},          {-63, 0xE429},  {-62, 0xE42A}, {-51, 0xE42A}, {-50, 0xE42A},
      {std::nullopt, 0xE42A}, {-120, 0xE426}, {0, 0xE42A},   {20, 0xE42A},
  };
  for (const auto& [rssi, glyph] : signals) {
    SCOPED_TRACE(rssi ? std::to_string(*rssi) : "none");
    EXPECT_EQ(wifiGlyph(rssi), glyph);
    EXPECT_EQ(networkGlyph(InfobarNetwork::wifi, rssi), glyph);
  }

  const std::vector<std::pair<InfobarNetwork, char32_t>> networks{
      {InfobarNetwork::none, 0xE435},     {InfobarNetwork::loopback, 0xE435},      {InfobarNetwork::other, 0xE423},
      {InfobarNetwork::cellular, 0xF431}, {InfobarNetwork::wiredEthernet, 0xE433},
  };
  // The reading of -40 must have no effect here, as only wifi looks at it.
  for (const auto& [network, glyph] : networks) EXPECT_EQ(networkGlyph(network, -40), glyph);

  // States match exactly, including case; an unknown one gives an empty string.
  const std::vector<std::pair<std::string, std::string>> states{
      {"homepage", "\uE011"},
      {"homepage_web", "\uE011"},
      {"webcontent_in_homepage", "\uE011"},
      {"lastplayed", "\uE734"},
      {"manual", "\uE734"},
      {"stop", "\uE718"},
      {"scheduler", "\uE678"},
      {"adscheduler", "\uE680"},
      {"sync", "\uF441"},
      {"", ""},
      {"paused", ""},
      {"HOMEPAGE", ""},
  };
  for (const auto& [state, glyph] : states) EXPECT_EQ(playbackGlyph(state), glyph) << state;
  // Three states share the homepage glyph, but only this one pulses.
  EXPECT_TRUE(playbackGlyphPulses("webcontent_in_homepage"));
  EXPECT_FALSE(playbackGlyphPulses("homepage"));
  EXPECT_FALSE(playbackGlyphPulses("homepage_web"));
}

// Tenths are cut off, not rounded: 987 ms gives 9 and 99 ms gives 0, so the seconds never need a
// carry.
TEST(InfobarModel, ClockAndNamesLines) {
  EXPECT_EQ(clockText(9, 5, 3, 987, false), "09:05:03");
  EXPECT_EQ(clockText(9, 5, 3, 987, true), "09:05:03,9");
  EXPECT_EQ(clockText(23, 59, 59, 0, true), "23:59:59,0");
  EXPECT_EQ(clockText(0, 0, 0, 99, true), "00:00:00,0");

  EXPECT_EQ(namesLine("News", "Morning", "Weather"), "News - Morning - Weather");
  // Empty names are still present and keep their separators; a single absent one blanks the whole
  // line.
  EXPECT_EQ(namesLine("", "", ""), " -  - ");
  EXPECT_EQ(namesLine(std::nullopt, "Morning", "Weather"), "");
  EXPECT_EQ(namesLine("News", std::nullopt, "Weather"), "");
  EXPECT_EQ(namesLine("News", "Morning", std::nullopt), "");
}

// Progress from 0 up to but not including 1 passes through unchanged. A finished download draws no
// fill, just like a negative or NaN value.
TEST(InfobarModel, DownloadFill) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::pair<double, double>> rows{{0, 0}, {0.42, 0.42}, {0.999, 0.999}, {1.0, 0},
                                                    {7, 0}, {-0.1, 0},    {nan, 0}};
  for (const auto& [progress, fill] : rows) EXPECT_EQ(downloadFill(progress), fill) << progress;
}

}  // namespace
}  // namespace oblanto
