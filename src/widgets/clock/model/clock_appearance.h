#pragma once

#include <cstdint>

namespace oblanto {

// What the clock component draws for its style number: an analogue face (1, 2, 3, 8 or 9) or the
// digital clock (4 to 7), with or without the date and in white or black. Any number outside
// 1 to 9 draws face 1.
struct ClockAppearance {
  int style = 1;  // 1 ... 9
  bool digital = false;
  bool withDate = false;   // 5 and 7
  bool blackText = false;  // 6 and 7

  bool operator==(const ClockAppearance&) const = default;
};

ClockAppearance clockAppearance(std::int64_t style);

}  // namespace oblanto
