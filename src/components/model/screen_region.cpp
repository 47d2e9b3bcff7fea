/*
 * Names the edge regions for the log and for peers, and finds the region a dragged frame was
 * dropped on from its zoomed size and position.
 */
#include "components/model/screen_region.h"

namespace oblanto {

std::string_view caseName(ScreenRegion region) {
  switch (region) {
    case ScreenRegion::Top: return "Top";
    case ScreenRegion::TopLeft: return "TopLeft";
    case ScreenRegion::TopRight: return "TopRight";
    case ScreenRegion::Bottom: return "Bottom";
    case ScreenRegion::Left: return "Left";
    case ScreenRegion::Right: return "Right";
  }
  return "";
}

std::string_view rawValue(ScreenRegion region) {
  switch (region) {
    case ScreenRegion::Top: return "top";
    case ScreenRegion::TopLeft: return "topleft";
    case ScreenRegion::TopRight: return "topright";
    case ScreenRegion::Bottom: return "bottom";
    case ScreenRegion::Left: return "left";
    case ScreenRegion::Right: return "right";
  }
  return "";
}

// Zoom grows the frame about its centre, so the left and top edges move out by half the added
// size. With x 0.4, y -0.5, width and height 0.2 and zoom 2, w and h are 0.4, left is 0.3 and top
// is -0.6; top + 0.3 is below 0 and the centre 0.5 lies in the middle third: Top.
std::optional<ScreenRegion> flingoRegion(const DragFrame& f) {
  const double w = f.width * f.zoom;
  const double h = f.height * f.zoom;
  const double left = f.x - (w - f.width) / 2;
  const double top = f.y - (h - f.height) / 2;
  // Tested before the left edge, so a drop beyond the upper left corner gives TopLeft, not Left.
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
