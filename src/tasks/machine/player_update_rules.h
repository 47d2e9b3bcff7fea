#pragma once

#include <cmath>
#include <cstdint>

namespace oblanto {

// The download's share in whole percent, halves away from zero (0.125 gives 13).
inline std::int64_t updatePercent(double fraction) { return std::llround(fraction * 100.0); }

}  // namespace oblanto
