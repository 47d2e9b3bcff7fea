/*
 * Reads a handed-over drawing dictionary into points, colour, stroke width and mode, and computes
 * the outline of an arrow. The readers share entry for the lookup and then check the type of the
 * value themselves, so one malformed part does not spoil the others. arrowPoints stands apart from
 * them and works from the box size and stroke width alone.
 */
#include "groups/drawing/model/line_drawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace oblanto {

std::optional<LineMode> lineModeFromRaw(std::string_view raw) {
  static constexpr std::pair<std::string_view, LineMode> kModes[] = {
      {"draw", LineMode::draw},           {"arrow", LineMode::arrow},       {"line", LineMode::line},
      {"rectangle", LineMode::rectangle}, {"triangle", LineMode::triangle}, {"circle", LineMode::circle},
      {"pointer", LineMode::pointer},
  };
  for (const auto& [name, mode] : kModes)
    if (name == raw) return mode;
  return std::nullopt;
}

namespace drawing {
namespace {

const nlohmann::json* entry(const std::optional<nlohmann::json>& dictionary, const char* key) {
  // The pointer returned below leads into the caller's dictionary and is valid only as long as
  // that is. A key holding a JSON null is still found, and the type checks of the readers turn it
  // down.
  if (!dictionary || !dictionary->is_object() || dictionary->empty()) return nullptr;
  const auto it = dictionary->find(key);
  return it == dictionary->end() ? nullptr : &*it;
}

}  // namespace

std::optional<std::vector<DrawingPoint>> points(const std::optional<nlohmann::json>& dictionary, double width,
                                                double height) {
  const nlohmann::json* list = entry(dictionary, "points");
  if (list == nullptr || !list->is_array()) return std::nullopt;
  // One element that is no object rejects the whole list, while an object without usable
  // coordinates is merely skipped below. An empty list passes and gives no points, which differs
  // from none.
  if (!std::all_of(list->begin(), list->end(), [](const nlohmann::json& p) { return p.is_object(); }))
    return std::nullopt;
  std::vector<DrawingPoint> out;
  out.reserve(list->size());
  for (const auto& p : *list) {
    const auto x = p.find("x"), y = p.find("y");
    if (x == p.end() || y == p.end() || !x->is_number() || !y->is_number()) continue;
    out.push_back({x->get<double>() * width, y->get<double>() * height});
  }
  return out;
}

std::optional<HexColor> color(const std::optional<nlohmann::json>& dictionary) {
  const nlohmann::json* c = entry(dictionary, "color");
  if (c == nullptr || !c->is_string()) return std::nullopt;
  return colorFromHex(c->get_ref<const std::string&>());
}

double strokeWidth(const std::optional<nlohmann::json>& dictionary, double areaWidth, double configuredWidth) {
  const nlohmann::json* w = entry(dictionary, "width");
  if (w == nullptr || !w->is_number()) return 1.0;
  // A configured width of 0 leaves the scale undefined: the plain 1.0 then.
  if (!(configuredWidth > 0)) return 1.0;
  // The division recovers the layout's width: an area 400 wide at a configured width of 0.5 means
  // a layout of 800, so a stroke of 0.005 becomes 4. The negated test above also catches NaN.
  return w->get<double>() * (areaWidth / configuredWidth);
}

std::optional<LineMode> mode(const std::optional<nlohmann::json>& dictionary) {
  const nlohmann::json* m = entry(dictionary, "mode");
  if (m == nullptr || !m->is_string()) return std::nullopt;
  return lineModeFromRaw(m->get_ref<const std::string&>());
}

}  // namespace drawing

std::array<std::vector<DrawingPoint>, 2> arrowPoints(double x, double y, double lineWidth) {
  constexpr double kDegree = std::numbers::pi / 180.0;
  const double r = std::min(x, y) / 2;
  const double a = std::atan2(y, x) / kDegree;
  // t1 and t2 lie equally far on either side of the diagonal's angle a, so the head is symmetric
  // about the shaft and one of its edges runs parallel to a side of the box.
  const double t1 = a > 45 ? 2 * a - 90 : 2 * a;
  const double t2 = a > 45 ? 90 : 0;
  const DrawingPoint p1{x - r * std::cos(t1 * kDegree), y - r * std::sin(t1 * kDegree)};
  const DrawingPoint p2{x - r * std::cos(t2 * kDegree), y - r * std::sin(t2 * kDegree)};
  // For a box of 200 by 100, r is 50, a about 26.57 and t1 about 53.13 degrees. That puts p1 at
  // (170, 60), p2 at (150, 100) and the middle at (160, 80), which is on the diagonal.
  const DrawingPoint middle{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2};
  // The shaft starts half a stroke width inside the box and stops between the head's corners,
  // short of the tip.
  return {std::vector<DrawingPoint>{{lineWidth / 2, lineWidth / 2}, middle}, std::vector<DrawingPoint>{p1, {x, y}, p2}};
}

}  // namespace oblanto
