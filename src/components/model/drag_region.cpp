/*
 * Scales a frame about its centre and tests it against the slide's edges, top first, so a corner
 * drop above the slide counts as top.
 */
#include "components/model/drag_region.h"

namespace oblanto {

std::optional<ScreenRegion> flingoRegion(const DragFrame& f) {
  const double w = f.width * f.zoom;
  const double h = f.height * f.zoom;
  // With x 0.4, width 0.2 and zoom 2, w is 0.4 and left 0.3.
  const double left = f.x - (w - f.width) / 2;
  const double top = f.y - (h - f.height) / 2;
  if (top + 0.75 * h < 0) {
    const double cx = left + 0.5 * w;
    if (cx < 0.33) return ScreenRegion::TopLeft;
    if (cx < 0.66) return ScreenRegion::Top;
    return ScreenRegion::TopRight;
  }
  if (left + 0.75 * w < 0) return ScreenRegion::Left;
  if (top + 0.25 * h > 1) return ScreenRegion::Bottom;
  if (left + 0.25 * w > 1) return ScreenRegion::Right;
  return std::nullopt;
}

}  // namespace oblanto
