/*
 * Derives a day plan's seed from the date alone: 2 January 1970, for example, gives 86,400,000.
 */
#include "ads/model/random.h"

#include <chrono>

namespace oblanto {

std::uint32_t Random::seedOf(const CalendarDay& day) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(day.gmtMidnight().time_since_epoch()).count();
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}

}  // namespace oblanto
