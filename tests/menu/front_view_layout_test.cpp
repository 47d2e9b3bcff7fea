/*
 * Checks two decisions of the front view against tables of cases: which part of it is visible in
 * the window, and whether a vertical drag shows or hides the settings panel. Each test walks its
 * own rows, passes the inputs to one free function and compares the answer. The tests share no
 * state, so a new case is just another row.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "menu/model/front_view_layout.h"

namespace oblanto {
namespace {

// The origin is in pixels and is divided by the scale: 200 at scale 2 takes 100 off the width,
// leaving 1820. A negative origin cuts the near side instead, which moves the centre to 100 + 910
// = 1010.
TEST(FrontViewLayout, VisibleArea) {
  struct Row {
    const char* name;
    VisibleAreaInputs in;
    double w, h;
    // Empty when the view is full screen or the window size is unknown.
    std::optional<VisibleArea> area;
  };
  const std::vector<Row> rows{
      {"full screen", {true, 1920, 1080, 0, 2, 200, 0}, 1920, 1080, std::nullopt},
      {"no window", {false, std::nullopt, std::nullopt, 0, 2, 200, 0}, 1920, 1080, std::nullopt},
      {"origin 200 px at scale 2", {false, 1920, 1080, 0, 2, 200, 0}, 1920, 1080, VisibleArea{910, 540, 1820, 1080}},
      {"origin -200 px at scale 2", {false, 1920, 1080, 0, 2, -200, 0}, 1920, 1080, VisibleArea{1010, 540, 1820, 1080}},
      {"inside the window", {false, 1920, 1080, 0, 1, 0, 0}, 1920, 1080, VisibleArea{960, 540, 1920, 1080}},
      {"origin y", {false, 1920, 1080, 0, 1, 0, 80}, 1920, 1080, VisibleArea{960, 500, 1920, 1000}},
      // 90 and 270 swap the window's sides for the limits, 180 does not.
      {"rotation 90", {false, 1920, 1080, 90, 1, 0, 0}, 1920, 1080, VisibleArea{540, 540, 1080, 1080}},
      {"rotation 270", {false, 1920, 1080, 270, 1, 0, 0}, 1920, 1080, VisibleArea{540, 540, 1080, 1080}},
      {"rotation 180", {false, 1920, 1080, 180, 1, 0, 0}, 1920, 1080, VisibleArea{960, 540, 1920, 1080}},
      {"rotation 90.5", {false, 1920, 1080, 90.5, 1, 0, 0}, 1920, 1080, VisibleArea{960, 540, 1920, 1080}},
      {"scale 0 counts as 1", {false, 1920, 1080, 0, 0, 200, 0}, 1920, 1080, VisibleArea{860, 540, 1720, 1080}},
      {"wholly outside", {false, 1920, 1080, 0, 1, 3000, 0}, 1920, 1080, VisibleArea{-1080, 540, 0, 1080}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto area = visibleArea(r.w, r.h, r.in);
    // A mismatch has to end the test here, because the lines below dereference both optionals.
    ASSERT_EQ(area.has_value(), r.area.has_value());
    if (!area) continue;
    EXPECT_DOUBLE_EQ(area->centerX, r.area->centerX);
    EXPECT_DOUBLE_EQ(area->centerY, r.area->centerY);
    EXPECT_DOUBLE_EQ(area->width, r.area->width);
    EXPECT_DOUBLE_EQ(area->height, r.area->height);
    EXPECT_GE(area->width, 0);
  }
}

// The limit is 50 in both directions and counts as reached: 49 does nothing, 50 does. The
// selection flag matters for showing only, as -50 hides with or without it.
TEST(FrontViewLayout, SettingsPanelDrag) {
  struct Row {
    double dy;
    bool selection;
    SettingsPanelDrag outcome;
  };
  // A downward drag can only show a panel that is shown already (it exists only then): it
  // re-assigns the flag and nothing more.
  const std::vector<Row> rows{
      {49, true, SettingsPanelDrag::none},   {50, true, SettingsPanelDrag::show},  {50, false, SettingsPanelDrag::none},
      {300, true, SettingsPanelDrag::show},  {-49, true, SettingsPanelDrag::none}, {-50, true, SettingsPanelDrag::hide},
      {-50, false, SettingsPanelDrag::hide}, {0, true, SettingsPanelDrag::none},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.dy << " " << r.selection);
    EXPECT_EQ(settingsPanelDrag(r.dy, r.selection), r.outcome);
  }
}

}  // namespace
}  // namespace oblanto
