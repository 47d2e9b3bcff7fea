// The sizes of the bar and list components, from the frames they are given.

#include <gtest/gtest.h>

#include "menu/model/component_menu_layout.h"

namespace oblanto {
namespace {

// Products such as 43.2 and 11.655 have no exact binary form, so sizes are compared within this
// margin rather than for equality.
constexpr double kComponentSizeTol = 1e-9;

// With a bar of 54 the label is 43.2 high, the font half of that (21.6) and the inset a tenth
// (4.32). The width is the text plus one label height: 33.5 + 43.2 = 76.7.
TEST(MenuBarLayout, LabelsAreEightTenthsOfTheBarWithTheirTextBetweenMargins) {
  struct Row {
    double barHeight, textWidth;
    double label, font, inset, width;
  } rows[] = {
      {100, 120, 80, 40, 8, 200},
      {100, 0, 80, 40, 8, 80},  // an empty name: a label as wide as it is high
      {54, 33.5, 43.2, 21.6, 4.32, 76.7},
  };
  for (const Row& r : rows) {
    const MenuBarMetrics m = menuBarMetrics(r.barHeight, r.textWidth);
    EXPECT_NEAR(m.labelHeight, r.label, kComponentSizeTol);
    EXPECT_NEAR(m.fontSize, r.font, kComponentSizeTol);
    EXPECT_NEAR(m.leadingInset, r.inset, kComponentSizeTol);
    EXPECT_NEAR(m.labelWidth, r.width, kComponentSizeTol);
  }
}

TEST(ListViewLayout, RowsAreTheirShareOfTheList) {
  struct Row {
    double width, height, listHeight, rowHeight;
    double margin, headline, row, spacing, font, comment, inset, radius;
  } rows[] = {
      {1000, 800, 600, 0.1, 40, 40, 60, 12, 20, 18, 11.1, 6},
      {800, 1000, 600, 1.0, 40, 50, 600, 12, 200, 180, 111, 60},
      {1920, 1080, 900, 0.07, 54, 54, 63, 18, 21, 18.9, 11.655, 6.3},
  };
  for (const Row& r : rows) {
    // The margin is 5 % of the shorter side and the headline 5 % of the height; 800 by 1000 tells
    // them apart with 40 and 50.
    const ListViewMetrics v = listViewMetrics(r.width, r.height);
    EXPECT_NEAR(v.margin, r.margin, kComponentSizeTol);
    EXPECT_NEAR(v.headlineFontSize, r.headline, kComponentSizeTol);
    // Spacing follows the list (2 % of 600 is 12), while the font, comment, inset and radius
    // follow the row.
    const ListRowMetrics m = listRowMetrics(r.listHeight, r.rowHeight);
    EXPECT_NEAR(m.rowHeight, r.row, kComponentSizeTol);
    EXPECT_NEAR(m.spacing, r.spacing, kComponentSizeTol);
    EXPECT_NEAR(m.fontSize, r.font, kComponentSizeTol);
    EXPECT_NEAR(m.commentFontSize, r.comment, kComponentSizeTol);
    EXPECT_NEAR(m.inset, r.inset, kComponentSizeTol);
    EXPECT_NEAR(m.cornerRadius, r.radius, kComponentSizeTol);
  }
}

}  // namespace
}  // namespace oblanto
