/*
 * Checks playerWindowFrame against a table of screen layouts, with the debug flag off and on.
 * Without the flag the frame is the union of the screens and the origin; with it, the frame has
 * half the width and height of the first screen and ignores the others. No screens give an empty
 * frame either way.
 */
#include "app/model/player_window_frame.h"

#include <gtest/gtest.h>

namespace oblanto {
namespace {

// The name becomes the last part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
struct FrameCase {
  const char* name;
  bool debug;
  std::vector<ScreenRect> screens;
  ScreenRect expected;
};

class PlayerWindowFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(PlayerWindowFrameTest, Frame) {
  const FrameCase& c = GetParam();
  EXPECT_EQ(playerWindowFrame(c.debug, c.screens), c.expected);
}

// For second_left_negative_origin the union runs from x = -1280 to 1920, which is 3200 wide, and
// the taller screen gives the height of 1080.
INSTANTIATE_TEST_SUITE_P(
    Screens, PlayerWindowFrameTest,
    ::testing::Values(
        FrameCase{"one_screen", false, {{0, 0, 1920, 1080}}, {0, 0, 1920, 1080}},
        FrameCase{"one_screen_debug", true, {{0, 0, 1920, 1080}}, {480, 270, 960, 540}},
        FrameCase{"two_side_by_side", false, {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}}, {0, 0, 3840, 1080}},
        FrameCase{"two_side_by_side_debug", true, {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}}, {480, 270, 960, 540}},
        FrameCase{"second_left_negative_origin", false, {{0, 0, 1920, 1080}, {-1280, 0, 1280, 1024}},
                  {-1280, 0, 3200, 1080}},
        FrameCase{"second_below", false, {{0, 0, 1920, 1080}, {0, 1080, 1920, 1200}}, {0, 0, 1920, 2280}},
        // The union starts at the origin, so it holds (0, 0) even when no screen does.
        FrameCase{"screen_away_from_origin", false, {{100, 50, 800, 600}}, {0, 0, 900, 650}},
        // Scaling by half moves the origin too: (x/2 + w/4, y/2 + h/4).
        FrameCase{"debug_first_screen_away_from_origin", true, {{200, 100, 800, 600}}, {300, 200, 400, 300}},
        FrameCase{"no_screens", false, {}, {0, 0, 0, 0}},
        FrameCase{"no_screens_debug", true, {}, {0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace oblanto
