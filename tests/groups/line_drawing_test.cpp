/*
 * Checks how a drawing held as JSON turns into things to paint: a mode, points scaled to an area,
 * a line width, a colour, and the shaft and head of an arrow. The readers in drawing:: take an
 * optional document, so they are tried with usable values, with values of the wrong type and with
 * no document. The tests share no state.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "groups/drawing/model/line_drawing.h"

namespace oblanto {
namespace {

using nlohmann::json;

TEST(LineDrawing, ModesByTheirExactRawValue) {
  // The match is exact: "Circle" with a capital and "circle " with a trailing blank both give no
  // mode.
  const std::pair<const char*, std::optional<LineMode>> cases[] = {
      {"draw", LineMode::draw},           {"arrow", LineMode::arrow},       {"line", LineMode::line},
      {"rectangle", LineMode::rectangle}, {"triangle", LineMode::triangle}, {"circle", LineMode::circle},
      {"pointer", LineMode::pointer},     {"Circle", std::nullopt},         {"", std::nullopt},
      {"circle ", std::nullopt},
  };
  for (const auto& [raw, mode] : cases) EXPECT_EQ(lineModeFromRaw(raw), mode) << raw;
  EXPECT_EQ(drawing::mode(json{{"mode", "circle"}}), LineMode::circle);
  EXPECT_EQ(drawing::mode(json{{"mode", 3}}), std::nullopt);
  EXPECT_EQ(drawing::mode(std::nullopt), std::nullopt);
}

TEST(LineDrawing, PointsScaledAndBadOnesDropped) {
  const json d = {{"points", json::array({{{"x", 0}, {"y", 0}},
                                          {{"x", 0.5}, {"y", 1}},
                                          {{"x", 0.2}},
                                          {{"x", "0.5"}, {"y", 0.5}},
                                          json::object(),
                                          {{"x", 1}, {"y", nullptr}}})}};
  // Two of the six points survive: (0.5, 1) in an area of 200 by 100 becomes (100, 100). A
  // missing, textual or null coordinate drops its point and leaves the others.
  EXPECT_EQ(drawing::points(d, 200, 100), (std::vector<DrawingPoint>{{0, 0}, {100, 100}}));
  EXPECT_EQ(drawing::points(json{{"points", json::array()}}, 200, 100), std::vector<DrawingPoint>{});
  // An empty list above is a valid drawing without points, while these inputs hold no list of
  // point objects and give std::nullopt. Callers can tell the two apart.
  for (const auto& bad : {json::object(), json{{"points", "x"}}, json{{"points", json::array({1, 2})}},
                          json{{"color", "F00"}}, json::array()})
    EXPECT_EQ(drawing::points(bad, 200, 100), std::nullopt) << bad.dump();
  EXPECT_EQ(drawing::points(std::nullopt, 200, 100), std::nullopt);

  json many = {{"points", json::array()}};
  for (int i = 0; i < 100000; ++i) many["points"].push_back({{"x", i / 100000.0}, {"y", 0.5}});
  EXPECT_EQ(drawing::points(many, 100, 100)->size(), 100000U);
}

TEST(LineDrawing, WidthScaledByTheConfiguredWidth) {
  struct Case {
    std::optional<json> d;
    double area, configured, expect;
  };
  // The width is the sent fraction times the area, divided by the configured width: 0.005 * 480 /
  // 0.25 = 9.6. A missing or textual width falls back to 1.0.
  const Case cases[] = {
      {json{{"width", 0.005}}, 480, 0.25, 9.6}, {json{{"width", 2}}, 100, 1, 200},
      {json{{"width", 0.005}}, 480, 0, 1.0},  // no configured width: the plain width
      {json{{"width", "3"}}, 480, 0.25, 1.0},   {json::object(), 480, 0.25, 1.0},
      {std::nullopt, 480, 0.25, 1.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(drawing::strokeWidth(c.d, c.area, c.configured), c.expect);
}

TEST(LineDrawing, ColourOnlyFromAText) {
  // With eight digits the alpha comes first: 80 is 128, then FF, 00 and 00 for red, green and
  // blue.
  EXPECT_EQ(drawing::color(json{{"color", "#80FF0000"}}), (HexColor{128, 255, 0, 0}));
  EXPECT_EQ(drawing::color(json{{"color", "12"}}), colorFromHex("12"));
  EXPECT_EQ(drawing::color(json{{"color", 0xFF0000}}), std::nullopt);
  EXPECT_EQ(drawing::color(std::nullopt), std::nullopt);
}

TEST(LineDrawing, ArrowHeadInASquareIsARightAngleAlongTheEdges) {
  const auto [shaft, head] = arrowPoints(100, 100, 10);
  ASSERT_EQ(shaft.size(), 2U);
  ASSERT_EQ(head.size(), 3U);
  // The start is inset by half the line width, 10 / 2 = 5, on both axes.
  EXPECT_EQ(shaft[0], (DrawingPoint{5, 5}));
  EXPECT_NEAR(head[0].x, 100, 1e-9);  // along the right edge
  EXPECT_NEAR(head[0].y, 50, 1e-9);
  EXPECT_EQ(head[1], (DrawingPoint{100, 100}));
  EXPECT_NEAR(head[2].x, 50, 1e-9);  // along the bottom edge
  EXPECT_NEAR(head[2].y, 100, 1e-9);
  // The shaft ends in the middle of the head's open side, between (100, 50) and (50, 100), and not
  // at the tip.
  EXPECT_NEAR(shaft[1].x, 75, 1e-9);
  EXPECT_NEAR(shaft[1].y, 75, 1e-9);

  // A tall box: the head stays symmetric about the shaft.
  const auto [s2, h2] = arrowPoints(100, 300, 0);
  const double a = std::atan2(300, 100);
  // Direction from the tip at (100, 300) back to a point. Both barbs must lie equally far from the
  // shaft's own angle a.
  auto angle = [&](DrawingPoint p) { return std::atan2(300 - p.y, 100 - p.x); };
  EXPECT_NEAR(angle(h2[0]) - a, a - angle(h2[2]), 1e-9);
}

}  // namespace
}  // namespace oblanto
