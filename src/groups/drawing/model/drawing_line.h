#pragma once

#include <optional>
#include <string>
#include <vector>

#include "components/model/color_from_hex.h"
#include "groups/drawing/model/line_drawing.h"

namespace oblanto {

// A box in the drawing area's points (origin top left, y down), or in fractions of the peer's
// area for the shapes of the tool palette.
struct DrawingRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const DrawingRect&) const = default;
};

// The flip marks of an arrow: each 0 or 1.
struct DrawingMirror {
  double width = 0;
  double height = 0;
  bool operator==(const DrawingMirror&) const = default;
};

// One stroke or shape of the controller's drawing. Widths are fractions of the drawing area's
// width, so a stroke keeps its proportions on a peer screen of any size.
struct Line {
  std::string id;
  std::vector<DrawingPoint> points;
  // The points relative to the frame, as the peer receives them.
  std::vector<DrawingPoint> relativePoints;
  HexColor color;
  double lineWidth = 0.005;
  LineMode mode = LineMode::draw;
  std::optional<DrawingRect> frame;
  DrawingMirror mirror;

  // A fresh line under a new "DRAW-" id: red, 0.005 wide and free-hand unless told otherwise.
  static Line make(std::optional<HexColor> color = std::nullopt, std::optional<double> lineWidth = std::nullopt,
                   std::optional<LineMode> mode = std::nullopt);

  // The frame becomes the points' bounding box grown by the stroke width on every side (kept as
  // it is without points); then the relative points follow it.
  void updateFrame(double areaWidth);
  void updateRelativePoints();
  // An arrow remembers which way it was drawn, so the peer draws its head at the stroke's end.
  void setMirror();
};

inline constexpr HexColor kDrawingRed{255, 255, 0, 0};

// Whether a free-hand stroke ends in one sharp hook back, sampled every `stride` points.
bool isArrowGesture(const std::vector<DrawingPoint>& points, std::size_t stride = 5);

}  // namespace oblanto
