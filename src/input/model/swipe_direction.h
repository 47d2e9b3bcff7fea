#pragma once

namespace oblanto {

enum class SwipeDirection { left, right, up, down };

// The direction of a finished drag in view coordinates (y downwards): vertical when it moved
// further up or down than sideways, otherwise horizontal (an exact diagonal counts as horizontal).
SwipeDirection swipeDirection(double startX, double startY, double endX, double endY);

}  // namespace oblanto
