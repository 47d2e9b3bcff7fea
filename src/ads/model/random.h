#pragma once

#include <cstdint>
#include <random>

#include "ads/model/calendar_day.h"

namespace oblanto {

// The generator of a day plan: MT19937, whose seeding and draws the standard fixes to those of the
// reference implementation (init_genrand, genrand_int32). Every draw is used as a fraction of
// 1/4294967295, from 0 to 1 with both ends possible. Used by one plan build only.
class Random {
 public:
  explicit Random(std::uint32_t seed) : engine_(seed) {}

  std::uint32_t genrandInt32() { return static_cast<std::uint32_t>(engine_()); }
  double draw() { return fraction(genrandInt32()); }
  // An output as the plans use it: times 1/4294967295, so 0 and 4294967295 give 0 and 1.
  static double fraction(std::uint32_t output) { return static_cast<double>(output) * 2.3283064370807974e-10; }

  // The seed of a day: the low 32 bits of the milliseconds of 00:00 GMT of its date, the same for
  // every player whatever its zone.
  static std::uint32_t seedOf(const CalendarDay& day);

 private:
  std::mt19937 engine_;
};

}  // namespace oblanto
