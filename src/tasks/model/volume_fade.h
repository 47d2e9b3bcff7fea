#pragma once

#include <chrono>

namespace oblanto {

// The arithmetic of a volume fade: ticks of at most 0.1 s, each adding one step of the 32-bit
// difference, the last tick landing exactly on the target.
struct VolumeFade {
  float target = 0;
  float step = 0;
  std::chrono::duration<double> interval{0};

  // The target clamped to 0...1.
  static float clamp(float level);
  // No fade (set at once) when the duration is 0 or the level already is the target.
  static bool isImmediate(float current, float target, std::chrono::duration<double> duration);
  static VolumeFade plan(float current, float target, std::chrono::duration<double> duration);

  struct Tick {
    float level;
    bool finished;
  };
  // The level to publish after one more tick from `level`.
  Tick next(float level) const;
};

}  // namespace oblanto
