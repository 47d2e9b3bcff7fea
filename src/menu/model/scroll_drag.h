#pragma once

// A pointer drag over a menu turned into scroll steps: each step scrolls by the pointer's movement
// since the previous one, in whole points rounded up.

namespace oblanto {

struct ScrollDelta {
  double x = 0;
  double y = 0;
  friend bool operator==(const ScrollDelta&, const ScrollDelta&) = default;
};

// The rounded translation seen at the previous step; (0, 0) between drags.
struct ScrollState {
  double x = 0;
  double y = 0;
};

// Which view's log lines a step writes; thumbnailStrip is the dynamic component's strip.
enum class ScrollLog { none, channelOverview, channelMenu, menuBar, listView, thumbnailStrip };

// Whether a press moved by (tx, ty) from where it went down is a drag: 10 points or more away, in
// any direction. Less is still a tap.
bool startsScrollDrag(double tx, double ty);

// One change of the drag at translation (tx, ty) from where it began: the deltas to scroll by.
ScrollDelta scrollGesture(ScrollState& state, double tx, double ty, ScrollLog log = ScrollLog::none);
// The drag ended: the next one starts from (0, 0).
void endScrollGesture(ScrollState& state);

// The grid's own drag: a step at the window location of the press scrolls nothing.
bool gridDragScrolls(double pressX, double pressY, double x, double y);

}  // namespace oblanto
