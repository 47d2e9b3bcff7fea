#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "components/model/color_from_hex.h"

namespace oblanto {

// What a handed-over drawing shows with its points.
enum class LineMode { draw, arrow, line, rectangle, triangle, circle, pointer };

// The mode whose raw value ("draw", "arrow", ...) equals the text exactly; none for any other.
std::optional<LineMode> lineModeFromRaw(std::string_view raw);

struct DrawingPoint {
  double x = 0;
  double y = 0;
  bool operator==(const DrawingPoint&) const = default;
};

// Readings of a drawing dictionary ("points", "color", "width", "mode"); malformed parts fall back
// one by one and are never reported.
namespace drawing {

// The points scaled to the area; none without a list of dictionaries under "points". Entries
// without a numeric "x" and "y" are left out.
std::optional<std::vector<DrawingPoint>> points(const std::optional<nlohmann::json>& dictionary, double width,
                                                double height);
// The colour when "color" is a text; none otherwise (the view draws red then).
std::optional<HexColor> color(const std::optional<nlohmann::json>& dictionary);
// "width" is a fraction of the layout width; the component's configured width is that of the
// layout too. 1.0 without a numeric "width" or a configured width that is not positive.
double strokeWidth(const std::optional<nlohmann::json>& dictionary, double areaWidth, double configuredWidth);
std::optional<LineMode> mode(const std::optional<nlohmann::json>& dictionary);

}  // namespace drawing

// An arrow from the top left to the bottom right of a box x wide and y high: the shaft (two
// points), then the head (a corner, the tip, the other corner).
std::array<std::vector<DrawingPoint>, 2> arrowPoints(double x, double y, double lineWidth);

}  // namespace oblanto
