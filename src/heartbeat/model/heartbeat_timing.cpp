/*
 * Pure arithmetic for the heartbeat loop: which server frequency to accept, how long to sleep, and
 * how far the screenshot counter drops.
 */
#include "heartbeat/model/heartbeat_timing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace oblanto {

std::optional<double> acceptedHeartbeatFrequency(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) return std::nullopt;
  return std::max(seconds, kMinimumHeartbeatFrequency);
}

std::chrono::milliseconds remainingSleep(std::int64_t startMs, std::int64_t nowMs, double intervalSeconds) {
  if (!std::isfinite(intervalSeconds)) intervalSeconds = kDefaultHeartbeatFrequency;
  // Clamped after the finite test above, because a NaN would pass through clamp unchanged. With a
  // 10 s interval and 2.5 s elapsed, 7500 ms are returned.
  const double interval = std::clamp(intervalSeconds, 0.0, kMaximumSleepSeconds);
  const double elapsed = double(nowMs - startMs) / 1000.0;
  const double remaining = interval - elapsed;
  if (!(remaining > 0)) return std::chrono::milliseconds{0};
  return std::chrono::milliseconds{std::llround(remaining * 1000.0)};
}

std::int64_t countDownScreenshotWait(std::int64_t current, double baseIntervalSeconds) {
  if (!std::isfinite(baseIntervalSeconds)) return current;
  const double step = std::trunc(std::clamp(baseIntervalSeconds, -1e15, 1e15));
  // Worked out in double first, so the range test itself cannot overflow; the exact integer
  // subtraction runs only once the result is known to fit. From 1800 with an interval of 60.7, the
  // step is 60 and the result 1740.
  const double next = double(current) - step;
  if (next <= double(std::numeric_limits<std::int64_t>::min()) / 2) return std::numeric_limits<std::int64_t>::min() / 2;
  if (next >= double(std::numeric_limits<std::int64_t>::max()) / 2) return std::numeric_limits<std::int64_t>::max() / 2;
  return current - std::int64_t(step);
}

}  // namespace oblanto
