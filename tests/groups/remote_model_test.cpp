/*
 * Checks the remote's arithmetic and decisions without a window, from plain values. The placement
 * functions change the tile, and handleDrag also the handle, in place; the return value tells what
 * became of the step. Table cases therefore start from a fresh copy, while the checks that chain
 * several calls on one tile rely on the state left by the call before. The panel, slider and
 * button functions only answer a value, which is compared with the expected one.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "groups/drawing/model/remote_handles.h"
#include "groups/drawing/model/remote_panel.h"
#include "groups/drawing/model/remote_tiles.h"

namespace oblanto {
namespace {

TEST(HandleDrag, ResizesFromTheHandlesCornerInThePeersUnits) {
  struct Case {
    const char* name;
    ResizePoint mode;
    double valueX, valueY;
    TilePlacement after;
  };
  // A tile drawn 400 × 300 for an item of 1920 × 1080: one point is 4.8 by 3.6 units.
  const TilePlacement start{100, 200, 1920, 1080, {}};
  // The corner opposite the handle stays put. Ten points are 48 by 36 units, so top left moves x
  // to 148 and cuts the width to 1872, keeping the right edge at 148 + 1872 = 2020 as before; the
  // bottom edge likewise stays at 236 + 1044 = 1280.
  const std::vector<Case> cases{
      // 10 points right and down: v = start − current = (−10, −10).
      {"bottom right grows", ResizePoint::bottomRight, -10, -10, {100, 200, 1968, 1116, {}}},
      {"top left shrinks and moves", ResizePoint::topLeft, -10, -10, {148, 236, 1872, 1044, {}}},
      {"top right: y and size", ResizePoint::topRight, -10, -10, {100, 236, 1968, 1044, {}}},
      {"bottom left: x and size", ResizePoint::bottomLeft, -10, -10, {148, 200, 1872, 1116, {}}},
      {"a touch without movement", ResizePoint::topLeft, 0, 0, start},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TilePlacement p = start;
    ResizePoint mode = c.mode;
    // A touch that has not moved also counts as resized, not ignored, although the placement stays
    // equal.
    EXPECT_EQ(handleDrag(p, mode, 400, 300, c.valueX, c.valueY), HandleStep::resized);
    EXPECT_EQ(p, c.after);
    EXPECT_EQ(mode, c.mode);
  }
}

// The handle is passed by reference because a flip replaces it: the drag goes on from the mirrored
// corner. Reaching the opposite edge is enough, as top left moved 100 points right on a tile 100
// wide leaves a width of 0 and flips. Crossing up or down toggles the first mirror factor,
// crossing sideways the second.
TEST(HandleDrag, CrossingTheOppositeEdgeFlipsTheHandleAndTheMirrorInstead) {
  struct Case {
    const char* name;
    ResizePoint mode;
    double valueX, valueY;
    ResizePoint flippedTo;
    DrawingMirror mirror;
  };
  // An item as large as its tile: one point is one unit; 100 × 100.
  const std::vector<Case> cases{
      {"top left past the right edge", ResizePoint::topLeft, -100, 0, ResizePoint::topRight, {0, 1}},
      {"bottom left up past the top edge", ResizePoint::bottomLeft, 0, 100, ResizePoint::topLeft, {1, 0}},
      {"top right past the left edge", ResizePoint::topRight, 150, 0, ResizePoint::topLeft, {0, 1}},
      {"bottom right past the top edge", ResizePoint::bottomRight, 0, 120, ResizePoint::topRight, {1, 0}},
      {"top left down past the bottom edge", ResizePoint::topLeft, 0, -100, ResizePoint::bottomLeft, {1, 0}},
      // Across both opposite edges in one move: the height is tested first and flips alone.
      {"both edges at once", ResizePoint::topLeft, -300, -300, ResizePoint::bottomLeft, {1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The step that flips resizes nothing: the width and height stay at 100 rather than becoming
    // zero or negative.
    TilePlacement p{0.2, 0.3, 100, 100, {}};
    const TilePlacement before = p;
    ResizePoint mode = c.mode;
    EXPECT_EQ(handleDrag(p, mode, 100, 100, c.valueX, c.valueY), HandleStep::flipped);
    EXPECT_EQ(mode, c.flippedTo);
    EXPECT_EQ(p.mirror, c.mirror);
    EXPECT_EQ(p.x, before.x);
    EXPECT_EQ(p.width, before.width);
    EXPECT_EQ(p.height, before.height);
  }
  // A second flip of the same axis toggles the factor back; a factor other than 1 becomes 1.
  TilePlacement p{0, 0, 100, 100, {1, 0.5}};
  ResizePoint mode = ResizePoint::topLeft;
  // The handle carries over between the two calls. Moving 200 down turns top left into bottom left
  // and the first factor from 1 to 0; moving 200 right then turns it into bottom right and the
  // second from 0.5 to 1.
  EXPECT_EQ(handleDrag(p, mode, 100, 100, 0, -200), HandleStep::flipped);
  EXPECT_EQ(handleDrag(p, mode, 100, 100, -200, 0), HandleStep::flipped);
  EXPECT_EQ(p.mirror, (DrawingMirror{0, 1}));
  EXPECT_EQ(mode, ResizePoint::bottomRight);
}

TEST(HandleDrag, ZeroSizesIgnoreTheStep) {
  // With a drawn side of 0 there is no ratio of units to points, and with an item side of 0 that
  // ratio is 0, so neither can convert a step.
  for (auto [gw, gh, w, h] :
       std::vector<std::array<double, 4>>{{0, 300, 1, 1}, {400, 0, 1, 1}, {400, 300, 0, 1}, {400, 300, 1, 0}}) {
    TilePlacement p{0, 0, w, h, {}};
    ResizePoint mode = ResizePoint::bottomRight;
    EXPECT_EQ(handleDrag(p, mode, gw, gh, 5, 5), HandleStep::ignored);
    EXPECT_EQ(p, (TilePlacement{0, 0, w, h, {}}));
  }
}

TEST(RemotePanel, WidthIsTheSmallerOfTheTwoShares) {
  struct Case {
    double w, h, width;
  };
  // The shares are 0.95 of the width and 0.475 of the height, capped at 310. For 600 × 400 they
  // are 570 and 190, so the height decides; for 200 × 1080 they are 190 and 513, so the width
  // does.
  for (const auto& c : std::vector<Case>{{1920, 1080, 310}, {600, 400, 190}, {200, 1080, 190}, {0, 0, 0}}) {
    EXPECT_DOUBLE_EQ(settingsPanelWidth(c.w, c.h), c.width) << c.w << " x " << c.h;
  }
}

TEST(RemotePanel, RowPresses) {
  struct Case {
    const char* name;
    std::optional<std::string> selected;
    std::string row;
    bool onGlyph;
    RowPress outcome;
  };
  // The outcome lists clearOld, select and closePanel. An empty select means deselect, and
  // clearOld is set just when a different row was selected before.
  const std::vector<Case> cases{
      {"the selected row deselects and stays open", "10.0.0.2", "10.0.0.2", false, {false, std::nullopt, false}},
      {"its glyph deselects too", "10.0.0.2", "10.0.0.2", true, {false, std::nullopt, false}},
      {"another row clears the old, selects and closes", "10.0.0.2", "10.0.0.3", false, {true, "10.0.0.3", true}},
      {"a first selection clears nothing", std::nullopt, "10.0.0.3", false, {false, "10.0.0.3", true}},
      {"the glyph of another row keeps the panel open", "10.0.0.2", "10.0.0.3", true, {true, "10.0.0.3", false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RowPress r = pressRow(c.selected, c.row, c.onGlyph);
    EXPECT_EQ(r.clearOld, c.outcome.clearOld);
    EXPECT_EQ(r.select, c.outcome.select);
    EXPECT_EQ(r.closePanel, c.outcome.closePanel);
  }
}

TEST(RemoteTiles, ADoubleTapTogglesBetweenTheFullAreaAndTheCentredWindow) {
  struct Case {
    TilePlacement before, after;
  };
  const TilePlacement full{0, 0, 1, 1, {}}, window{0.35, 0.35, 0.3, 0.3, {}};
  // Anything but the exact full area goes to full first, even a tile merely 0.01 too low. The
  // mirror survives the toggle, since it belongs to the drawing and not to its place.
  for (const auto& c : std::vector<Case>{{full, window},
                                         {window, full},
                                         {{0, 0.01, 1, 1, {}}, full},
                                         {{0.2, 0.1, 0.5, 0.4, {1, 0}}, {0, 0, 1, 1, {1, 0}}}}) {
    TilePlacement p = c.before;
    toggleFullArea(p);
    EXPECT_EQ(p, c.after);
  }
}

TEST(RemoteTiles, DragStepsOutsideTheAreaAreIgnoredAndTheNextOneResumesFromTheLastAccepted) {
  TilePlacement p{0.1, 0.1, 0.3, 0.3, {}};
  // Area 800 × 450: 80 points right is 0.1 of its width.
  EXPECT_TRUE(dragTile(p, 800, 450, 100, 100, 180, 145));
  // The arguments are the area, the previous location and the new one: 80 / 800 and 45 / 450 each
  // add 0.1.
  EXPECT_NEAR(p.x, 0.2, 1e-12);
  EXPECT_NEAR(p.y, 0.2, 1e-12);
  for (auto [x, y] : std::vector<std::pair<double, double>>{{-1, 100}, {801, 100}, {100, -0.5}, {100, 451}})
    EXPECT_FALSE(dragTile(p, 800, 450, 180, 145, x, y));
  EXPECT_NEAR(p.x, 0.2, 1e-12);
  // The previous location is still (180, 145), as a refused step must not replace it; 80 points
  // from there take x from 0.2 to 0.3.
  EXPECT_TRUE(dragTile(p, 800, 450, 180, 145, 260, 145));
  EXPECT_NEAR(p.x, 0.3, 1e-12);
  // An area without width is refused even though the location (0, 0) lies on its edge, because the
  // share of the width cannot be computed.
  EXPECT_FALSE(dragTile(p, 0, 450, 0, 0, 0, 0));
}

TEST(RemoteTiles, PinchLimits) {
  struct Case {
    const char* name;
    TilePlacement tile;
    double m, last;
    double width, height;  // after the step
  };
  // Magnitudes count from the start of the pinch, so a step scales by m / last: 1.5 / 1.2 = 1.25.
  // The limits hold the smaller side at 0.35 or more and the larger at 3 or less while keeping the
  // proportions: 1 × 0.5 shrinks by at most 0.7, to 0.7 × 0.35.
  const std::vector<Case> cases{
      {"a window below the minimum jumps to it", {0.35, 0.35, 0.3, 0.3, {}}, 1.01, 1, 0.35, 0.35},
      {"the width stops at 3", {0, 0, 2.8, 1.2, {}}, 1.2, 1, 3.0, 1.2 * 3.0 / 2.8},
      {"a tall tile stops at 3 high", {0, 0, 1, 2.9, {}}, 2, 1, 1 * 3.0 / 2.9, 3.0},
      {"towards 0 the smaller side keeps 0.35", {0, 0, 1, 0.5, {}}, 1e-6, 1, 0.7, 0.35},
      {"towards 100 times", {0, 0, 1, 0.5, {}}, 100, 1, 3.0, 1.5},
      {"a later step is relative to the last", {0, 0, 1, 1, {}}, 1.5, 1.2, 1.25, 1.25},
      {"inside the limits nothing changes", {0, 0, 1, 1, {}}, 1.1, 1, 1.1, 1.1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TilePlacement p = c.tile;
    // The clamp has to see the tile before pinchTile changes it, and both calls need the same last
    // value.
    const double m = clampedMagnitude(p, c.m, c.last, 0.35, 3.0);
    pinchTile(p, m, c.last);
    EXPECT_NEAR(p.width, c.width, 1e-9);
    EXPECT_NEAR(p.height, c.height, 1e-9);
    // About the centre.
    EXPECT_NEAR(p.x + p.width / 2, c.tile.x + c.tile.width / 2, 1e-9);
    EXPECT_NEAR(p.y + p.height / 2, c.tile.y + c.tile.height / 2, 1e-9);
  }
  TilePlacement p{0, 0, 1, 1, {}};
  // NaN compares false with both limits, so it needs its own handling; otherwise it would spread
  // into the whole placement.
  pinchTile(p, clampedMagnitude(p, std::nan(""), 1, 0.35, 3), 1);
  EXPECT_EQ(p, (TilePlacement{0, 0, 1, 1, {}}));
}

TEST(RemoteTiles, VolumeSliderAndCorners) {
  struct Glyph {
    double v;
    char16_t glyph;
  };
  // Each quarter includes its upper end: 0.75 still has the third speaker and 0.76 the fourth. The
  // value -1, an item without volume, looks like 0, but -0.5 does not.
  for (const auto& g : std::vector<Glyph>{{1, 0xE414},
                                          {0.76, 0xE414},
                                          {0.75, 0xE413},
                                          {0.5, 0xE412},
                                          {0.25, 0xE411},
                                          {0.01, 0xE411},
                                          {0, 0xE410},
                                          {-1, 0xE410},
                                          {-0.5, 0xE411}})
    EXPECT_EQ(volumeGlyph(g.v), g.glyph) << g.v;
  // The result is start + dx / width held within 0 to 1: -1 + 300 / 200 = 0.5, and 0.9 + 100 / 200
  // stops at 1. A slider of width 0 leaves the volume at its start.
  struct Slide {
    double start, dx, width, volume;
  };
  // From -1 the volume stays 0 until the drag went more than the slider's width to the right.
  for (const auto& s : std::vector<Slide>{{-1, 100, 200, 0},
                                          {-1, 200, 200, 0},
                                          {-1, 300, 200, 0.5},
                                          {0.5, 50, 200, 0.75},
                                          {0.5, -150, 200, 0},
                                          {0.9, 100, 200, 1},
                                          {0.5, 10, 0, 0.5}})
    EXPECT_DOUBLE_EQ(sliderVolume(s.start, s.dx, s.width), s.volume) << s.start << " + " << s.dx;
  // Half the shorter side is the limit, 40 / 2 = 20, whichever side is the shorter.
  EXPECT_EQ(cornerRadius(30, 100, 40), 20);
  EXPECT_EQ(cornerRadius(30, 40, 100), 20);
  EXPECT_EQ(cornerRadius(10, 100, 40), 10);
  EXPECT_EQ(cornerRadius(0, 100, 40), 0);
}

TEST(RemoteBars, WhatTheButtonsDoByStateAndKind) {
  // The first argument is the minimized state, the second whether something is selected; minimized
  // wins over a selection.
  EXPECT_EQ(withdrawTap(false, true), WithdrawTap::withdrawSelection);
  EXPECT_EQ(withdrawTap(true, true), WithdrawTap::clearAllAndClose);
  EXPECT_EQ(withdrawTap(false, false), WithdrawTap::clearAllAndClose);
  struct Kind {
    std::optional<FlingoType> type;
    bool plays, skips;
  };
  // A document skips without playing, so the two answers must stay separate; with no type, nothing
  // selected, both are false.
  for (const auto& k : std::vector<Kind>{{FlingoType::video, true, true},
                                         {FlingoType::document, false, true},
                                         {FlingoType::image, false, false},
                                         {FlingoType::website, false, false},
                                         {FlingoType::camera, false, false},
                                         {FlingoType::line, false, false},
                                         {std::nullopt, false, false}}) {
    EXPECT_EQ(playsAndPauses(k.type), k.plays);
    EXPECT_EQ(skips(k.type), k.skips);
  }
}

}  // namespace
}  // namespace oblanto
