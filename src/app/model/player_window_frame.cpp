/*
 * Computes the player window's rectangle by merging screen rectangles edge by edge.
 */
#include "app/model/player_window_frame.h"

#include <algorithm>

namespace oblanto {

ScreenRect unite(const ScreenRect& a, const ScreenRect& b) {
  const double left = std::min(a.x, b.x);
  const double top = std::min(a.y, b.y);
  const double right = std::max(a.x + a.width, b.x + b.width);
  const double bottom = std::max(a.y + a.height, b.y + b.height);
  // The sizes come from the outer edges, not from adding widths: x 0 width 100 and x 50 width 100
  // span 0 to 150, so the width is 150.
  return {left, top, right - left, bottom - top};
}

ScreenRect playerWindowFrame(bool debug, const std::vector<ScreenRect>& screens) {
  if (debug && !screens.empty()) {
    const ScreenRect& f = screens.front();
    return {f.x / 2 + f.width / 4, f.y / 2 + f.height / 4, f.width / 2, f.height / 2};
  }
  ScreenRect frame;
  for (const ScreenRect& screen : screens) frame = unite(frame, screen);
  return frame;
}

}  // namespace oblanto
