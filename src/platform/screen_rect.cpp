/*
 * Tests a point against half-open ranges, so a zero or negative size contains nothing.
 */
#include "platform/screen_rect.h"

namespace oblanto {

bool ScreenRect::contains(double px, double py) const {
  return px >= x && px < x + width && py >= y && py < y + height;
}

}  // namespace oblanto
