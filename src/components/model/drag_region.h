#pragma once

#include <optional>

#include "components/model/flingo_kinds.h"

namespace oblanto {

// A component's frame in slide fractions, zoomed about its centre.
struct DragFrame {
  double x = 0, y = 0, width = 0, height = 0, zoom = 1.0;
};

// Where a dragged frame was dropped: three quarters above the top edge (left, middle or right
// third by its centre), three quarters beyond the left edge, a quarter below the bottom or a
// quarter beyond the right edge, first match wins; none while it stays on the slide.
std::optional<ScreenRegion> flingoRegion(const DragFrame& frame);

}  // namespace oblanto
