/*
 * Takes start minus end, so leftward and upward drags come out positive; a drag that moved nowhere
 * counts as right.
 */
#include "input/model/swipe_direction.h"

#include <cmath>

namespace oblanto {

SwipeDirection swipeDirection(double startX, double startY, double endX, double endY) {
  const double dx = startX - endX;
  const double dy = startY - endY;
  if (std::abs(dx) < std::abs(dy)) return dy > 0 ? SwipeDirection::up : SwipeDirection::down;
  return dx > 0 ? SwipeDirection::left : SwipeDirection::right;
}

}  // namespace oblanto
