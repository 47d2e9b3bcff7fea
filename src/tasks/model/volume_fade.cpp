/*
 * Plans a fade as a fixed step and interval, then works out each tick's level from the last.
 */
#include "tasks/model/volume_fade.h"

#include <algorithm>
#include <cmath>

namespace oblanto {

float VolumeFade::clamp(float level) {
  // Written as a negated comparison so that NaN gives 0 as well.
  if (!(level > 0.0f)) return 0.0f;
  return std::min(level, 1.0f);
}

bool VolumeFade::isImmediate(float current, float target, std::chrono::duration<double> duration) {
  return duration.count() == 0.0 || current == target;
}

VolumeFade VolumeFade::plan(float current, float target, std::chrono::duration<double> duration) {
  const double length = std::fabs(duration.count());
  const double interval = std::min(length, 0.1);
  // From 0 to 1 in 0.5 s: interval 0.1, 5 steps of 0.2. A zero duration would divide 0 by 0, so
  // isImmediate has to be asked first.
  const double steps = std::max(length / interval, 1.0);
  VolumeFade fade;
  fade.target = target;
  fade.step = static_cast<float>((target - current) / steps);
  fade.interval = std::chrono::duration<double>(interval);
  return fade;
}

VolumeFade::Tick VolumeFade::next(float level) const {
  const float sum = level + step;
  // The sign of the step decides which side of the target counts as not there yet; a step of 0
  // finishes at once.
  if ((step > 0 && sum < target) || (step < 0 && sum > target)) return {sum, false};
  return {target, true};
}

}  // namespace oblanto
