/*
 * Plans a volume fade as equal timed steps and computes each level from the start, so rounding
 * errors do not add up.
 */
#include "base/model/volume_ramp.h"

#include <algorithm>
#include <cmath>

namespace oblanto {

float VolumeRamp::clamp(float level) {
  if (!(level > 0.0f)) return 0.0f;
  return std::min(level, 1.0f);
}

bool VolumeRamp::isImmediate(float from, float to, double duration) { return duration == 0.0 || from == to; }

VolumeRamp VolumeRamp::plan(float from, float to, double duration) {
  VolumeRamp r;
  r.from = from;
  r.to = to;
  // The sign is dropped, but a duration of 0 must be ruled out first: it would make the division
  // below 0 / 0.
  const double length = std::fabs(duration);
  r.interval = std::min(length, 0.1);
  // A partial last interval still ends on the target at its tick.
  const double intervals = length / r.interval;
  r.step = (static_cast<double>(to) - from) / intervals;
  // A fade from 0 to 1 in 0.25 s has 2.5 intervals and step 0.4, so 3 ticks: 0.4, 0.8, 1.
  r.ticks = static_cast<std::size_t>(std::max(1.0, std::ceil(intervals - 1e-9)));
  return r;
}

float VolumeRamp::level(std::size_t n) const {
  if (n >= ticks) return to;
  return static_cast<float>(from + step * static_cast<double>(n));
}

}  // namespace oblanto
