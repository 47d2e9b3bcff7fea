/*
 * Measures strokes and tells a drawn arrow from a free-hand line. Points are kept in area
 * coordinates; updateFrame derives the padded box from them, and updateRelativePoints then
 * expresses them as fractions of that box. When a free-hand stroke ends, DrawingStroke::end
 * updates the frame, sets the mode from isArrowGesture and calls setMirror last, because setMirror
 * does nothing until the mode is arrow.
 */
#include "groups/drawing/model/drawing_line.h"

#include <algorithm>
#include <cmath>

#include "base/uuid.h"

namespace oblanto {

Line Line::make(std::optional<HexColor> color, std::optional<double> lineWidth, std::optional<LineMode> mode) {
  Line line;
  line.id = "DRAW-" + makeUuidV4();
  line.color = color.value_or(kDrawingRed);
  line.lineWidth = lineWidth.value_or(0.005);
  line.mode = mode.value_or(LineMode::draw);
  return line;
}

void Line::updateFrame(double areaWidth) {
  if (!points.empty()) {
    auto [minX, maxX] = std::minmax_element(points.begin(), points.end(),
                                            [](const DrawingPoint& a, const DrawingPoint& b) { return a.x < b.x; });
    auto [minY, maxY] = std::minmax_element(points.begin(), points.end(),
                                            [](const DrawingPoint& a, const DrawingPoint& b) { return a.y < b.y; });
    const double pad = lineWidth * areaWidth;
    // With points from x 10 to 110, a width of 0.005 and an area 400 wide, the pad is 2, so the
    // frame starts at 8 and is 104 wide.
    frame = DrawingRect{minX->x - pad, minY->y - pad, (maxX->x - minX->x) + 2 * pad, (maxY->y - minY->y) + 2 * pad};
  }
  updateRelativePoints();
}

void Line::updateRelativePoints() {
  // A zero extent on one side only (a width of 0 on a tiny area) would divide by zero there.
  if (!frame || frame->width == 0 || frame->height == 0) return;
  relativePoints.clear();
  relativePoints.reserve(points.size());
  for (const auto& p : points)
    relativePoints.push_back({(p.x - frame->x) / frame->width, (p.y - frame->y) / frame->height});
}

void Line::setMirror() {
  // Just the first and last points count. A stroke that ends to the right and below, or level with
  // its start on either axis, leaves the mirror as it stands, which is 0 and 0 on a fresh line.
  if (mode != LineMode::arrow || points.empty()) return;
  const DrawingPoint p0 = points.front(), pn = points.back();
  if (pn.x < p0.x && pn.y < p0.y) mirror = {1, 1};
  else if (p0.x < pn.x && pn.y < p0.y) mirror = {1, 0};
  else if (pn.x < p0.x && p0.y < pn.y) mirror = {0, 1};
}

namespace {

struct Vec {
  double x, y;
};

Vec minus(DrawingPoint a, DrawingPoint b) { return {a.x - b.x, a.y - b.y}; }
double length(Vec v) { return std::hypot(v.x, v.y); }

double angleDegrees(Vec a, Vec b) {
  const double la = length(a), lb = length(b);
  // A repeated point gives a vector without direction, which counts as no turn.
  if (la == 0 || lb == 0) return 0;
  // Rounding can push the quotient slightly past 1, where acos would give NaN.
  const double q = std::clamp((a.x * b.x + a.y * b.y) / (la * lb), -1.0, 1.0);
  const double degrees = std::acos(q) * 57.29577951308232;
  return degrees < 0.01 ? 0 : degrees;
}

// The index of the sharpest turn, taking the first of equals; none on a straight stroke.
std::optional<std::size_t> corner(const std::vector<DrawingPoint>& p) {
  if (p.size() < 3) return std::nullopt;
  std::optional<std::size_t> best;
  double bestAngle = 0;
  for (std::size_t i = 0; i + 2 < p.size(); ++i) {
    const double turn = angleDegrees(minus(p[i + 1], p[i]), minus(p[i + 2], p[i + 1]));
    if (turn > bestAngle) {
      bestAngle = turn;
      best = i + 1;
    }
  }
  return best;
}

}  // namespace

bool isArrowGesture(const std::vector<DrawingPoint>& p, std::size_t stride) {
  const std::size_t n = p.size();
  if (n < 6 || stride == 0) return false;
  const auto c = corner(p);
  // At least two points must lie on each side of the corner: with 10 points it has to be index 2
  // to 7.
  if (!c || *c < 2 || *c >= n - 2) return false;
  const Vec shaft = minus(p[*c], p[0]);
  const Vec hook = minus(p[n - 1], p[*c]);
  if (length(shaft) < 25 || length(hook) < 5) return false;
  const double bend = angleDegrees(shaft, hook);
  // 0 degrees would run straight on and 180 would retrace the shaft, so the hook has to turn back
  // but beside the shaft.
  if (bend < 95 || bend > 175) return false;
  std::vector<Vec> samples;
  // Chords between every stride-th point smooth out the jitter of single moves. At a stride of 5,
  // 16 points are the fewest that give the three chords required below.
  for (std::size_t k = 0; stride * k + stride < n; ++k) samples.push_back(minus(p[stride * k + stride], p[stride * k]));
  const std::size_t m = samples.size();
  if (m < 3) return false;
  int sharp = 0;
  for (std::size_t k = 0; k + 2 < m; ++k)
    if (angleDegrees(samples[k], samples[k + 1]) > 30) ++sharp;
  return sharp == 1;
}

}  // namespace oblanto
