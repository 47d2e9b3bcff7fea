/*
 * Maps a style number to its drawing flags, range-checked in 64 bits before the cast to int.
 */
#include "widgets/clock/model/clock_appearance.h"

namespace oblanto {

ClockAppearance clockAppearance(std::int64_t style) {
  if (style < 1 || style > 9) return {};
  ClockAppearance a;
  a.style = static_cast<int>(style);
  a.digital = style >= 4 && style <= 7;
  a.withDate = style == 5 || style == 7;
  a.blackText = style == 6 || style == 7;
  return a;
}

}  // namespace oblanto
