#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu/model/menu_layout.h"

namespace oblanto {
namespace {

constexpr double kTol = 1e-6;

TEST(MenuLayout, GridOfTheOverlayAt1920x1080) {
  struct Row {
    double menuSize;
    double rowHeight;
    bool headlineAbove;
    double layer, list, card, spacing, insetV, insetH;
  };
  // The overlay's program menu is 0.3 of 1080 (times menuSize); below its headline the list
  // keeps 1 - 1/9 - 0.03 of it.
  const std::vector<Row> rows{
      {1, 1, true, 324, 278.28, 230.23165467625898, 40.040287769784174, 27.828, 80.08057553956835},
      {0, 1, true, 324, 278.28, 230.23165467625898, 40.040287769784174, 27.828, 80.08057553956835},
      {2, 1, true, 648, 556.56, 460.46330935251797, 80.08057553956835, 55.656, 160.1611510791367},
      {1, 0.07, true, 324, 278.28, 16.11621582733813, 2.802820143884892, 1.94796, 5.605640287769784},
      // A vertical grid has its headline in the list: the list takes the whole layer.
      {1, 1, false, 324, 324, 268.0575539568345, 46.61870503597122, 32.4, 93.23741007194245},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.menuSize) + " " + std::to_string(r.rowHeight));
    const double layer = overlayMenuHeight(1080, r.menuSize);
    EXPECT_NEAR(layer, r.layer, kTol);
    const double list = menuListHeight(layer, r.rowHeight, r.headlineAbove);
    EXPECT_NEAR(list, r.list, kTol);
    const MenuGridMetrics g = menuGridMetrics(list, r.rowHeight);
    EXPECT_NEAR(g.cardHeight, r.card, kTol);
    EXPECT_NEAR(g.spacing, r.spacing, kTol);
    EXPECT_NEAR(g.insetTopBottom, r.insetV, kTol);
    EXPECT_NEAR(g.insetLeftRight, r.insetH, kTol);
  }
  const MenuHeadlineMetrics h = menuHeadlineMetrics(324, 1);
  EXPECT_NEAR(h.height, 36, kTol);
  EXPECT_NEAR(h.leading, 80, kTol);
  EXPECT_NEAR(h.top, 9.72, kTol);
  // A card is 16/9 x 180/230 as wide as high: about 1.39.
  EXPECT_NEAR(menuCardWidth(230, 16.0 / 9.0) / 230, 1.3913043478260869, kTol);
  EXPECT_NEAR(menuCardWidth(230, 9.0 / 16.0), 101.25, 1e-9);
  EXPECT_NEAR(menuHeaderHeight(324), 36, kTol);
  EXPECT_NEAR(menuHeaderTextInset(36) / 36, 0.5956834532374101, 1e-9);
  const MenuCardMetrics c = menuCardMetrics(230);
  EXPECT_NEAR(c.pictureHeight, 180, kTol);
  EXPECT_NEAR(c.labelHeight, 30, kTol);
  EXPECT_NEAR(c.spacing, 5, kTol);
  EXPECT_NEAR(c.cornerRadius, 18, kTol);
  EXPECT_NEAR(c.nameFontSize, 36, kTol);
  EXPECT_NEAR(c.shadowRadius, 2, kTol);
  EXPECT_NEAR(overlayButtonHeight(1080), 32.4, kTol);
}

TEST(MenuLayout, ChannelMenuAt1920x1080) {
  struct Row {
    double menuSize;
    double bar, pill, radius, row, label, font;
  };
  const std::vector<Row> rows{
      {1, 108, 66.096, 33.048, 324, 55.08, 27.54},
      {2, 216, 132.192, 66.096, 648, 110.16, 55.08},
      {-1, 108, 66.096, 33.048, 324, 55.08, 27.54},
  };
  for (const Row& r : rows) {
    const ChannelMenuMetrics m = channelMenuMetrics(1920, 1080, r.menuSize);
    EXPECT_NEAR(m.barHeight, r.bar, kTol);
    EXPECT_NEAR(m.barWidth, 1536, kTol);
    EXPECT_NEAR(m.topPadding, 25, kTol);
    EXPECT_NEAR(m.pillHeight, r.pill, kTol);
    EXPECT_NEAR(m.pillRadius, r.radius, kTol);
    EXPECT_NEAR(m.rowWidth, 1920, kTol);
    EXPECT_NEAR(m.rowHeight, r.row, kTol);
    EXPECT_NEAR(m.labelHeight, r.label, kTol);
    EXPECT_NEAR(m.labelFontSize, r.font, kTol);
  }
  // Five programs in a 1080-high frame: the page is 25 + 108 + 5 x 324 high.
  const ChannelMenuMetrics m = channelMenuMetrics(1920, 1080, 1);
  EXPECT_NEAR(m.topPadding + m.barHeight + 5 * m.rowHeight, 1753, kTol);
}

TEST(MenuLayout, ChannelBarWidth) {
  // Ten points of width per character at the label's font size of 27.54.
  const TextWidth width = [](const std::string& text, double font) { return text.size() * 10.0 * font / 27.54; };
  EXPECT_NEAR(channelBarWidth({}, 108, 1536, width), 0.2 * 0.51 * 108, kTol);
  EXPECT_NEAR(channelLabelWidth("News", 108, width), 55.08 + 40, kTol);
  EXPECT_NEAR(channelBarWidth({"News", "Sport"}, 108, 1536, width), 11.016 + 55.08 * 2 + 90, kTol);
  const std::vector<std::string> many(40, "Channel");
  EXPECT_NEAR(channelBarWidth(many, 108, 1536, width), 1536, kTol);
}

// The grid's flow into lines: at full height a card is taller than the room across a sideways
// grid, so each has a line of its own; a "multirow" grid wraps after as many as fit.
TEST(MenuLayout, CardsFlowIntoLines) {
  using Starts = std::vector<std::size_t>;
  // The sideways overlay grid at 1920 x 1080: list 278.28, insets 27.828 above and below.
  const MenuGridMetrics full = menuGridMetrics(278.28, 1);
  const MenuGridMetrics multi = menuGridMetrics(278.28, 0.07);
  const double across = 278.28 - 2 * full.insetTopBottom;
  const double acrossMulti = 278.28 - 2 * multi.insetTopBottom;
  struct Row {
    const char* name;
    std::vector<double> extents;
    double available, spacing;
    Starts starts;
  } rows[] = {
      {"full height: one card a line", std::vector<double>(4, full.cardHeight), across, full.spacing, {0, 1, 2, 3}},
      // (274.38 + 2.80) / (16.12 + 2.80) = 14.6: 14 cards a line.
      {"multirow: 14 a line", std::vector<double>(30, multi.cardHeight), acrossMulti, multi.spacing, {0, 14, 28}},
      {"exactly full", {10, 10, 10}, 32, 1, {0}},
      {"one too many", {10, 10, 10, 10}, 32, 1, {0, 3}},
      {"a card longer than a line stands alone", {5, 40, 5, 5}, 12, 1, {0, 1, 2}},
      {"a vertical grid's widths", {16, 9, 16, 9, 9}, 30, 2, {0, 2, 4}},
      {"no cards", {}, 30, 2, {}},
  };
  for (const Row& r : rows) EXPECT_EQ(menuLineStarts(r.extents, r.available, r.spacing), r.starts) << r.name;
}

TEST(MenuLayout, WebMenuBarIsWideOnceItsWordsFit) {
  struct Row {
    double width, height;
    bool wide;
    double boxWidth, boxHeight;
  } rows[] = {
      {1000, 50, true, 175, 40},  // 175 is below 200
      {1000, 60, false, 48, 48},  // 210 is not
      {1000, 57.14, true, 199.99, 45.712}, {1000, 57.15, false, 45.72, 45.72}, {0, 0, false, 0, 0},
  };
  for (const Row& r : rows) {
    const WebMenuBarMetrics m = webMenuBarMetrics(r.width, r.height);
    EXPECT_EQ(m.wide, r.wide) << r.width << " x " << r.height;
    EXPECT_NEAR(m.boxWidth, r.boxWidth, 1e-9) << r.width << " x " << r.height;
    EXPECT_NEAR(m.boxHeight, r.boxHeight, 1e-9) << r.width << " x " << r.height;
  }
  const WebMenuBarMetrics m = webMenuBarMetrics(1000, 50);
  EXPECT_DOUBLE_EQ(m.fontSize, 20);
  EXPECT_DOUBLE_EQ(m.cornerRadius, 5);
  EXPECT_DOUBLE_EQ(m.rowPadding, 15);
  EXPECT_DOUBLE_EQ(m.closePadding, 8);
}

}  // namespace
}  // namespace oblanto
