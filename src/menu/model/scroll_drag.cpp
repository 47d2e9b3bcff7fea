/*
 * Decides when a press becomes a drag and turns the drag's running translation into steps. The
 * caller keeps one ScrollState through a drag and resets it with endScrollGesture before the next.
 */
#include "menu/model/scroll_drag.h"

#include <cmath>

#include "base/logging/log.h"

namespace oblanto {

// Straight-line distance, so (6, 8) is exactly 10 and starts a drag, while (7, 7) is about 9.9 and
// does not.
bool startsScrollDrag(double tx, double ty) { return std::hypot(tx, ty) >= 10; }

ScrollDelta scrollGesture(ScrollState& state, double tx, double ty, ScrollLog log) {
  const double scrollX = std::ceil(tx);
  const double scrollY = std::ceil(ty);
  if (log == ScrollLog::channelOverview || log == ScrollLog::thumbnailStrip)
    LOG_DEBUG("mouse dragged, scrollX: {:f}, scrollY: {:f}", scrollX, scrollY);
  if (log == ScrollLog::menuBar)
    LOG_DEBUG("mouse dragged, creating scroll scrollX: {:f}, scrollY: {:f}", scrollX, scrollY);
  if (log == ScrollLog::listView)
    LOG_DEBUG("mouse dragged creating scroll, scrollX: {:f}, scrollY: {:f}", scrollX, scrollY);
  // Both sides are already rounded, so rounding errors do not add up: translations 10.2 and then
  // 14.5 round to 11 and 15 and give steps of 11 and 4, together 15.
  const ScrollDelta corrected{scrollX - state.x, scrollY - state.y};
  state.x = scrollX;
  state.y = scrollY;
  if (log == ScrollLog::thumbnailStrip) {
    LOG_DEBUG("mouse dragged, corrected scrollX: {:f}, corrected scrollY: {:f}", corrected.x, corrected.y);
  } else if (log == ScrollLog::channelOverview || log == ScrollLog::menuBar || log == ScrollLog::listView) {
    LOG_VERBOSE("mouse dragged, corrected scrollX: {:f}, corrected scrollY: {:f}", corrected.x, corrected.y);
  } else if (log == ScrollLog::channelMenu) {
    LOG_VERBOSE("mouse dragged, scrollX: {:f}, scrollY: {:f} corrected scrollX: {:f}, corrected scrollY: {:f}", scrollX,
                scrollY, corrected.x, corrected.y);
  }
  return corrected;
}

// Without this reset the first step of the next drag would subtract the last translation of this
// one and jump.
void endScrollGesture(ScrollState& state) {
  state.x = 0;
  state.y = 0;
}

bool gridDragScrolls(double pressX, double pressY, double x, double y) { return !(pressX == x && pressY == y); }

}  // namespace oblanto
