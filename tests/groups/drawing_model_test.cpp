/*
 * Checks the drawing model without any window or network: tools hand out lines, touch points build
 * strokes, strokes end as lines or arrows, and the drawing settings tell a hub what changed. Most
 * tests walk a table of cases and name the running case with SCOPED_TRACE, so that a failure
 * inside the loop can be told apart. Points are given in the units of the area, while line widths
 * are fractions that are scaled by the area size of 1000 passed with each call. Strokes and
 * settings keep state between calls, so the order of the calls within a test is part of what it
 * checks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "groups/drawing/model/drawing_line.h"
#include "groups/drawing/model/drawing_stroke.h"
#include "groups/drawing/model/drawing_tools.h"
#include "groups/drawing/model/drawing_vars.h"

namespace oblanto {
namespace {

// One straight run of a made-up stroke: count points, each step away from the one before, all in
// the same direction.
struct Segment {
  double degrees;  // 0 is right, 90 is down (the area's y grows downwards)
  int count;
  double step;
};

// Starts at the origin and lets each run go on from the last point of the one before, so a corner
// is one shared point. The result has one point more than the sum of the counts: {0, 2, 20}, {210,
// 2, 10} gives 1 + 2 + 2 = 5 points.
std::vector<DrawingPoint> polyline(const std::vector<Segment>& segments) {
  std::vector<DrawingPoint> points{{0, 0}};
  for (const auto& s : segments) {
    const double dx = std::cos(s.degrees * M_PI / 180) * s.step, dy = std::sin(s.degrees * M_PI / 180) * s.step;
    for (int i = 0; i < s.count; ++i) points.push_back({points.back().x + dx, points.back().y + dy});
  }
  return points;
}

TEST(DrawingLine, AFreshLineIsARedFreeHandStrokeUnderItsOwnId) {
  const Line a = Line::make(), b = Line::make();
  EXPECT_EQ(a.color, kDrawingRed);
  EXPECT_EQ(a.lineWidth, 0.005);
  EXPECT_EQ(a.mode, LineMode::draw);
  EXPECT_FALSE(a.frame);
  EXPECT_EQ(a.mirror, DrawingMirror{});
  EXPECT_TRUE(a.points.empty() && a.relativePoints.empty());
  EXPECT_EQ(a.id.rfind("DRAW-", 0), 0u);
  // The five characters of the prefix and 36 more that make the id unique.
  EXPECT_EQ(a.id.size(), 5u + 36u);
  EXPECT_NE(a.id, b.id);

  const Line c = Line::make(HexColor{255, 1, 2, 3}, 0.01, LineMode::pointer);
  EXPECT_EQ(c.color, (HexColor{255, 1, 2, 3}));
  EXPECT_EQ(c.lineWidth, 0.01);
  EXPECT_EQ(c.mode, LineMode::pointer);
}

TEST(DrawingLine, TheFrameEnclosesThePointsAndTheStrokeWidth) {
  struct Case {
    const char* name;
    std::vector<DrawingPoint> points;
    double width;
    std::optional<DrawingRect> before;
    std::optional<DrawingRect> frame;
    std::vector<DrawingPoint> relative;
  };
  const std::vector<Case> cases{
      {"two points",
       {{100, 100}, {200, 150}},
       0.005,
       std::nullopt,
       DrawingRect{95, 95, 110, 60},
       {{5.0 / 110, 5.0 / 60}, {105.0 / 110, 55.0 / 60}}},
      {"one point is a square of twice the width",
       {{10, 20}},
       0.01,
       std::nullopt,
       DrawingRect{0, 10, 20, 20},
       {{0.5, 0.5}}},
      {"no points keep the frame", {}, 0.005, DrawingRect{1, 2, 3, 4}, DrawingRect{1, 2, 3, 4}, {}},
      {"no points and no frame", {}, 0.005, std::nullopt, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Line line = Line::make(std::nullopt, c.width);
    line.points = c.points;
    // Set beforehand to show that an update without points leaves the frame as it was, neither
    // clearing it nor shrinking it to nothing.
    line.frame = c.before;
    line.updateFrame(1000);
    // These must be ASSERTs: the lines below read through the optional, and further down index
    // both lists by the expected size.
    ASSERT_EQ(line.frame.has_value(), c.frame.has_value());
    if (c.frame) {
      EXPECT_NEAR(line.frame->x, c.frame->x, 1e-9);
      EXPECT_NEAR(line.frame->y, c.frame->y, 1e-9);
      EXPECT_NEAR(line.frame->width, c.frame->width, 1e-9);
      EXPECT_NEAR(line.frame->height, c.frame->height, 1e-9);
    }
    ASSERT_EQ(line.relativePoints.size(), c.relative.size());
    for (std::size_t i = 0; i < c.relative.size(); ++i) {
      EXPECT_NEAR(line.relativePoints[i].x, c.relative[i].x, 1e-4);
      EXPECT_NEAR(line.relativePoints[i].y, c.relative[i].y, 1e-4);
    }
  }
}

// A relative point is the offset from the frame's corner divided by the frame's size. Without a
// frame, or with one of zero size, there is nothing to divide by, so the earlier values must stay;
// {7, 7} is a marker no calculation here would give. With the 2 x 4 frame the point {1, 1} becomes
// 1/2, 1/4.
TEST(DrawingLine, RelativePointsNeedAFrameWithAnExtent) {
  Line line = Line::make();
  line.points = {{1, 1}};
  line.relativePoints = {{7, 7}};
  line.updateRelativePoints();  // no frame
  EXPECT_EQ(line.relativePoints, (std::vector<DrawingPoint>{{7, 7}}));
  line.frame = DrawingRect{0, 0, 0, 0};
  line.updateRelativePoints();
  EXPECT_EQ(line.relativePoints, (std::vector<DrawingPoint>{{7, 7}}));
  line.frame = DrawingRect{0, 0, 2, 4};
  line.updateRelativePoints();
  EXPECT_EQ(line.relativePoints, (std::vector<DrawingPoint>{{0.5, 0.25}}));
}

// The first mirror value stands for upwards, the second for leftwards, judged from the first point
// to the last; y grows downwards, so going from 100 to 50 is up. A stroke that is exactly vertical
// or level gets no mirror at all, even when it runs up or to the left, and neither does a line in
// another mode.
TEST(DrawingLine, AnArrowRemembersWhichWayItWasDrawn) {
  struct Case {
    const char* name;
    LineMode mode;
    std::vector<DrawingPoint> points;
    DrawingMirror mirror;
  };
  const std::vector<Case> cases{
      {"up and left", LineMode::arrow, {{100, 100}, {50, 50}}, {1, 1}},
      {"up and right", LineMode::arrow, {{100, 100}, {150, 50}}, {1, 0}},
      {"down and left", LineMode::arrow, {{100, 100}, {50, 150}}, {0, 1}},
      {"down and right", LineMode::arrow, {{100, 100}, {150, 150}}, {0, 0}},
      {"straight up", LineMode::arrow, {{100, 100}, {100, 50}}, {0, 0}},
      {"level to the left", LineMode::arrow, {{100, 100}, {50, 100}}, {0, 0}},
      {"a free-hand stroke", LineMode::draw, {{100, 100}, {50, 50}}, {0, 0}},
      {"no points", LineMode::arrow, {}, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Line line = Line::make(std::nullopt, std::nullopt, c.mode);
    line.points = c.points;
    line.setMirror();
    EXPECT_EQ(line.mirror, c.mirror);
  }
}

// The accepted shape is a shaft of 19 * 10 = 190 and a hook of 12 * 5 = 60 that turns by 150
// degrees, leaving 30 between hook and shaft. Each refused case breaks mainly one condition: the
// 90 degree corner is too open, 179 folds back to within 1 degree of the shaft, 12 * 0.4 = 4.8 is
// too short a hook, 19 * 1 too short a shaft, and the zig-zag has more than one corner. The upward
// case has the same 150 degree turn, so the direction of the shaft must not matter.
TEST(DrawingLine, OnlyALongStrokeEndingInOneSharpHookIsAnArrow) {
  struct Case {
    const char* name;
    std::vector<DrawingPoint> points;
    bool arrow;
  };
  const std::vector<Case> cases{
      {"five points", polyline({{0, 2, 20}, {210, 2, 10}}), false},
      {"straight", polyline({{0, 30, 10}}), false},
      {"an L at 90 degrees", polyline({{0, 19, 10}, {90, 12, 5}}), false},
      {"a hook on ten points has too few samples", polyline({{0, 6, 10}, {210, 3, 5}}), false},
      {"a hook too short", polyline({{0, 19, 10}, {210, 12, 0.4}}), false},
      {"a shaft too short", polyline({{0, 19, 1}, {210, 12, 5}}), false},
      {"a hook back almost onto the shaft", polyline({{0, 19, 10}, {179, 12, 5}}), false},
      {"a real arrow", polyline({{0, 19, 10}, {210, 12, 5}}), true},
      {"a real arrow drawn upwards", polyline({{270, 19, 10}, {120, 12, 5}}), true},
      {"a zig-zag", polyline({{0, 10, 10}, {210, 10, 10}, {0, 10, 10}, {210, 12, 10}}), false},
      {"no points", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isArrowGesture(c.points, 5), c.arrow);
  }
  // A huge stroke is answered, not hung on.
  EXPECT_FALSE(isArrowGesture(polyline({{0, 20000, 1}}), 5));
}

TEST(DrawingStroke, AFreeHandStrokeGrowsIsCoalescedAndEndsFinished) {
  DrawingStroke stroke(Line::make(HexColor{255, 1, 2, 3}, 0.005, LineMode::draw));
  const std::string id = stroke.line().id;
  // Nothing is pending before the first change, so a timer that asks too early gets nothing to
  // send.
  EXPECT_FALSE(stroke.takeUnfinished());
  stroke.change({100, 100}, 1000);
  stroke.change({150, 120}, 1000);
  stroke.change({200, 150}, 1000);
  // Three changes within one frame give one update with all three points.
  auto update = stroke.takeUnfinished();
  ASSERT_TRUE(update);
  EXPECT_EQ(update->id, id);
  EXPECT_EQ(update->points.size(), 3u);
  // Same extent as the two-point frame case: the middle point lies inside it and the margin is
  // again 0.005 * 1000 = 5.
  EXPECT_EQ(update->frame, (DrawingRect{95, 95, 110, 60}));
  EXPECT_EQ(update->relativePoints.size(), 3u);
  // Taking an update clears it; without that the same points would be sent again on every frame.
  EXPECT_FALSE(stroke.takeUnfinished());

  const auto end = stroke.end({200, 150}, 1000);
  ASSERT_TRUE(end.finished);
  EXPECT_FALSE(end.stoppedPointer);
  EXPECT_EQ(end.finished->id, id);
  EXPECT_EQ(end.finished->mode, LineMode::draw);
  // The lift point is appended even though it equals the last change: three changes and one end
  // make four points.
  EXPECT_EQ(end.finished->points.size(), 4u);
  EXPECT_EQ(end.finished->points.back(), (DrawingPoint{200, 150}));
  // The finished line supersedes what was still unsent, and the next stroke is a new line.
  EXPECT_FALSE(stroke.takeUnfinished());
  EXPECT_NE(stroke.line().id, id);
  EXPECT_TRUE(stroke.line().points.empty());
  // Colour carries over to the next stroke while the id and the points start afresh.
  EXPECT_EQ(stroke.line().color, (HexColor{255, 1, 2, 3}));
}

// The mirror of a recognised arrow comes from where the whole gesture ends, not from its tip. The
// first drag goes right to 190, 0 and hooks back to about 138, -30: right of and above the start,
// so {1, 0}. The second goes up to 0, -190 and hooks back to about -30, -138: left and above, so
// {1, 1}.
TEST(DrawingStroke, EachModeEndsAsItShould) {
  struct Case {
    const char* name;
    LineMode mode;
    std::vector<DrawingPoint> drag;
    std::size_t pointsWhileDragging;
    bool finished;
    std::optional<LineMode> finishedMode;
    DrawingMirror mirror;
    bool stopsPointer;
  };
  auto hooked = polyline({{0, 19, 10}, {210, 12, 5}});
  auto upwards = polyline({{270, 19, 10}, {120, 12, 5}});
  const std::vector<Case> cases{
      {"a hook back up ends right of and above the start",
       LineMode::draw,
       hooked,
       hooked.size(),
       true,
       LineMode::arrow,
       {1, 0},
       false},
      {"a hook back down ends left of and above the start",
       LineMode::draw,
       upwards,
       upwards.size(),
       true,
       LineMode::arrow,
       {1, 1},
       false},
      {"the pointer keeps one point and is stopped", LineMode::pointer, hooked, 1, false, std::nullopt, {0, 0}, true},
      {"a shape is re-sent unchanged", LineMode::circle, hooked, 0, false, std::nullopt, {0, 0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DrawingStroke stroke(Line::make(std::nullopt, std::nullopt, c.mode));
    const std::string id = stroke.line().id;
    for (const auto& p : c.drag) {
      stroke.change(p, 1000);
      const auto update = stroke.takeUnfinished();
      ASSERT_TRUE(update);
      // Only an upper bound, since a free-hand stroke is still growing here; the exact count is
      // checked after the drag. The max leaves room for one point in the update of a shape, whose
      // own line must stay without points.
      EXPECT_LE(update->points.size(), std::max<std::size_t>(c.pointsWhileDragging, 1));
      EXPECT_EQ(update->mode, c.mode);
    }
    EXPECT_EQ(stroke.line().points.size(), c.pointsWhileDragging);
    // Leaves a change pending on purpose, so that the checks below can tell which modes drop it at
    // the end and which keep it.
    stroke.change(c.drag.back(), 1000);  // left unsent at the lift
    const auto end = stroke.end(c.drag.back(), 1000);
    EXPECT_EQ(end.finished.has_value(), c.finished);
    if (end.finished) {
      EXPECT_EQ(end.finished->mode, c.finishedMode);
      EXPECT_EQ(end.finished->mirror, c.mirror);
      // The switch to an arrow belongs to the finished line alone. If it stuck, the user's next
      // free-hand stroke would start out as an arrow.
      EXPECT_EQ(stroke.line().mode, LineMode::draw);
    }
    EXPECT_EQ(end.stoppedPointer.has_value(), c.stopsPointer);
    if (c.stopsPointer) {
      // The stopped pointer is named by the id it was sent under, which is what a receiver needs
      // to remove it. The stroke then moves on to a new id but stays a pointer, and the pending
      // change is dropped so that the removed pointer is not sent once more.
      EXPECT_EQ(*end.stoppedPointer, id);
      EXPECT_NE(stroke.line().id, id);
      EXPECT_EQ(stroke.line().mode, LineMode::pointer);
      EXPECT_FALSE(stroke.takeUnfinished());
    }
    // Ending a shape neither finishes nor replaces it: the id stays and the pending change can
    // still be taken.
    if (c.mode == LineMode::circle) {
      EXPECT_EQ(stroke.line().id, id);
      EXPECT_TRUE(stroke.takeUnfinished());
    }
  }
}

// The points fill 40 rows of 500 (the integer division gives the row), and the lift adds one more,
// hence 20001. No point may be thinned out or lost, and each needs its relative partner.
TEST(DrawingStroke, AHugeStrokeEndsWhole) {
  DrawingStroke stroke(Line::make());
  for (int i = 0; i < 20000; ++i) stroke.change({double(i % 500), double(i / 500)}, 1000);
  const auto end = stroke.end({0, 0}, 1000);
  ASSERT_TRUE(end.finished);
  EXPECT_EQ(end.finished->points.size(), 20001u);
  EXPECT_EQ(end.finished->relativePoints.size(), 20001u);
}

// Picking a free tool selects it and flips drawing, even when it differs from the selected one:
// going from draw to pointer while drawing turns drawing off. A shape always turns drawing off,
// leaves the selected tool alone and is returned as a line.
TEST(DrawingTools, FreeHandAndPointerSwitchDrawingShapesAreHandedOverAtOnce) {
  struct Step {
    LineMode tool;
    bool drawing;
    LineMode selected;
    bool shape;
  };
  struct Case {
    const char* name;
    bool drawing;
    LineMode selected;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases{
      {"pointer twice",
       false,
       LineMode::draw,
       {{LineMode::pointer, true, LineMode::pointer, false}, {LineMode::pointer, false, LineMode::pointer, false}}},
      {"the other free tool while drawing",
       true,
       LineMode::draw,
       {{LineMode::pointer, false, LineMode::pointer, false}}},
      {"a shape ends drawing and keeps the tool",
       true,
       LineMode::draw,
       {{LineMode::circle, false, LineMode::draw, true}}},
      {"a shape while not drawing", false, LineMode::pointer, {{LineMode::line, false, LineMode::pointer, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool drawing = c.drawing;
    LineMode selected = c.selected;
    // The two variables are changed by selectTool and carried into the next step, which is how the
    // second pointer pick sees drawing switched on by the first.
    for (const auto& s : c.steps) {
      const auto shape = selectTool(s.tool, drawing, selected, HexColor{255, 1, 2, 3}, 0.0075);
      EXPECT_EQ(drawing, s.drawing);
      EXPECT_EQ(selected, s.selected);
      EXPECT_EQ(shape.has_value(), s.shape);
    }
  }
}

// The circle's width is 0.35 * 9 / 16 = 0.196875, which gives equal sides on a 16:9 area when
// frames are fractions of its width and height. The line's height stays 0.005 although the tool is
// picked with a stroke width of 0.0075: the preset depends on the tool alone.
TEST(DrawingTools, ShapesLandAtTheirPresetFrames) {
  const std::vector<std::pair<LineMode, std::optional<DrawingRect>>> cases{
      {LineMode::draw, std::nullopt},
      {LineMode::arrow, DrawingRect{0.5, 0.55, 0.35, 0.1}},
      {LineMode::line, DrawingRect{0.5, 0.55, 0.35, 0.005}},
      {LineMode::rectangle, DrawingRect{0.5, 0.5, 0.35, 0.35}},
      {LineMode::triangle, DrawingRect{0.5, 0.5, 0.35, 0.35}},
      {LineMode::circle, DrawingRect{0.5, 0.5, 0.196875, 0.35}},
      {LineMode::pointer, std::nullopt},
  };
  for (const auto& [tool, frame] : cases) {
    EXPECT_EQ(presetFrame(tool), frame);
    bool drawing = true;
    LineMode selected = LineMode::draw;
    const auto shape = selectTool(tool, drawing, selected, HexColor{255, 1, 2, 3}, 0.0075);
    // The free tools have no preset and hand over no shape, so there is nothing further to
    // compare.
    if (!frame) continue;
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->mode, tool);
    EXPECT_EQ(shape->frame, frame);
    EXPECT_EQ(shape->color, (HexColor{255, 1, 2, 3}));
    EXPECT_EQ(shape->lineWidth, 0.0075);
    EXPECT_TRUE(shape->points.empty());
    EXPECT_EQ(shape->mirror, DrawingMirror{});
    EXPECT_EQ(shape->id.rfind("DRAW-", 0), 0u);
  }
}

TEST(DrawingTools, ASaveInTheSameSecondKeepsTheEarlierDrawing) {
  std::tm t{};
  // std::tm counts years from 1900 and months from zero, so 11 is December and must appear as 12
  // in the name.
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 9;
  t.tm_hour = 7;
  t.tm_min = 5;
  t.tm_sec = 3;
  std::set<std::string> taken;
  auto isTaken = [&](const std::string& name) { return taken.count(name) > 0; };
  const std::vector<std::string> expected{"Drawing-2026-12-09 07.05.03.jpg", "Drawing-2026-12-09 07.05.03 (2).jpg",
                                          "Drawing-2026-12-09 07.05.03 (3).jpg"};
  for (const auto& name : expected) {
    const auto made = drawingFileName(t, isTaken);
    ASSERT_TRUE(made);
    EXPECT_EQ(*made, name);
    // The lookup captures the set by reference, so each name made here is taken for the next round
    // and pushes the number on: no suffix, then (2), then (3).
    taken.insert(*made);
  }
  // With every name taken the search must give up with no name instead of counting on forever.
  EXPECT_FALSE(drawingFileName(t, [](const std::string&) { return true; }));
}

// Stands in for the hub: the test fills the two lists the settings read, and each call back is
// kept in order, so repeated calls show up as repeated entries.
class RecordingHub : public DrawingHub {
 public:
  std::vector<std::string> lines, components;
  std::vector<std::optional<std::string>> selections;
  std::vector<FlingoBackgrounds> backgrounds;
  std::vector<std::string> handedOverLines() const override { return lines; }
  std::vector<std::string> handedOverComponents() const override { return components; }
  void setSelected(std::optional<std::string> id) override { selections.push_back(std::move(id)); }
  void setBackground(FlingoBackgrounds background) override { backgrounds.push_back(background); }
};

TEST(DrawingVars, StartsWhiteThinUndecidedBlurredAndOff) {
  for (bool minimized : {false, true}) {
    RecordingHub hub;
    DrawingVars vars(hub, minimized);
    EXPECT_EQ(vars.color, (HexColor{255, 255, 255, 255}));
    EXPECT_EQ(vars.lineWidth, 0.005);
    EXPECT_FALSE(vars.mode);
    EXPECT_EQ(vars.background(), FlingoBackgrounds::blur);
    EXPECT_FALSE(vars.drawingActivated());
    EXPECT_EQ(vars.touchpadState(), minimized ? TouchpadState::minimized : TouchpadState::default_);
    // Construction alone must not reach the hub; otherwise opening the view would change the
    // selection or the backdrop.
    EXPECT_TRUE(hub.selections.empty() && hub.backgrounds.empty());
  }
  EXPECT_EQ(DrawingVars::colorPickerColors()[1], (HexColor{255, 0xeb, 0x5b, 0x49}));
  EXPECT_EQ(DrawingVars::pencilStrokes, (std::array<double, 3>{0.005, 0.0075, 0.01}));
  EXPECT_EQ(touchpadStateFromRaw("default"), TouchpadState::default_);
  // The raw names are case-sensitive, and an unknown one gives no state rather than a default.
  EXPECT_EQ(touchpadStateFromRaw("Draw"), std::nullopt);
}

// Newest means last in the hub's list. Drawings win over layers whenever there is at least one:
// with DRAW-1, DRAW-2 and three layers the choice is DRAW-2, not c.
TEST(DrawingVars, DrawingOffSelectsTheNewestDrawingElseTheNewestLayer) {
  struct Case {
    const char* name;
    std::vector<std::string> lines, components;
    std::optional<std::string> selected;
  };
  const std::vector<Case> cases{
      {"two drawings and three layers", {"DRAW-1", "DRAW-2"}, {"a", "b", "c"}, "DRAW-2"},
      {"no drawings", {}, {"a", "b", "c"}, "c"},
      {"nothing", {}, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingHub hub;
    hub.lines = c.lines;
    hub.components = c.components;
    DrawingVars vars(hub, false);
    vars.setDrawingActivated(true);
    vars.setDrawingActivated(false);
    // Two calls are expected: switching on clears the selection first, switching off then makes
    // the choice. With both lists empty the second call is still made, with no id.
    EXPECT_EQ(hub.selections, (std::vector<std::optional<std::string>>{std::nullopt, c.selected}));
  }
}

// Four backdrop calls come from five changes. White is sent at once, and going to the draw state
// sends nothing and keeps white. Each of the three later touchpad changes puts blur back and sends
// it, also when neither the state nor the backdrop is new, so dropping repeats as an optimisation
// would break this.
TEST(DrawingVars, EveryBackdropAndTouchpadChangeIsSentAgain) {
  RecordingHub hub;
  DrawingVars vars(hub, false);
  vars.setBackground(FlingoBackgrounds::white);
  vars.setTouchpadState(TouchpadState::draw);
  EXPECT_EQ(vars.background(), FlingoBackgrounds::white);
  vars.setTouchpadState(TouchpadState::minimized);
  vars.setTouchpadState(TouchpadState::minimized);
  vars.setTouchpadState(TouchpadState::default_);
  EXPECT_EQ(vars.background(), FlingoBackgrounds::blur);
  EXPECT_EQ(hub.backgrounds, (std::vector<FlingoBackgrounds>{FlingoBackgrounds::white, FlingoBackgrounds::blur,
                                                             FlingoBackgrounds::blur, FlingoBackgrounds::blur}));
}

}  // namespace
}  // namespace oblanto
