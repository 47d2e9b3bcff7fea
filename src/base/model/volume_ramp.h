#pragma once

#include <cstddef>

namespace oblanto {

// The steps of a volume fade (a sounding component's, the player's own level): ticks of at most
// 0.1 s, each adding one step of the difference, the last one landing exactly on the target. The ticks are counted rather than the
// levels compared, so rounding never adds a tick: a 1 s fade is the start level and 10 steps.
struct VolumeRamp {
  float from = 0, to = 0;
  double step = 0;       // level change per tick
  double interval = 0;   // seconds between ticks
  std::size_t ticks = 0;  // applications after the start level

  // 0...1; a NaN gives 0.
  static float clamp(float level);
  // Set at once when the duration is 0 or the levels are equal.
  static bool isImmediate(float from, float to, double duration);
  static VolumeRamp plan(float from, float to, double duration);

  // The level applied at tick n (1...ticks); the target from the last tick on.
  float level(std::size_t n) const;
};

}  // namespace oblanto
