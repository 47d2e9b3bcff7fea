#pragma once

#include <optional>
#include <string_view>

namespace oblanto {

// The edge regions of a screen where a dragged component can be handed to a neighbouring player.
enum class ScreenRegion { Top, TopLeft, TopRight, Bottom, Left, Right };

// "Top", "TopLeft", ... as the log names them.
std::string_view caseName(ScreenRegion region);
// "top", "topleft", ... as peers send them.
std::string_view rawValue(ScreenRegion region);

// A component's frame in slide fractions, zoomed about its centre.
struct DragFrame {
  double x = 0, y = 0, width = 0, height = 0, zoom = 1.0;
};

// Where a dragged frame was dropped: three quarters above the top edge (left, middle or right
// third by its centre), three quarters beyond the left edge, a quarter below the bottom or a
// quarter beyond the right edge, first match wins; none while it stays on the slide.
std::optional<ScreenRegion> flingoRegion(const DragFrame& frame);

}  // namespace oblanto
