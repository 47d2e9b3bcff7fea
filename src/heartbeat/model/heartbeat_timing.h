#pragma once

// The arithmetic of the heartbeat loop and its screenshot schedule, kept apart from the loop so
// that it is checked without a clock.

#include <chrono>
#include <cstdint>
#include <optional>

#include "monitoring/model/heartbeat_frequency.h"

namespace oblanto {

inline constexpr double kMaximumSleepSeconds = 86400.0;     // one day
inline constexpr std::int64_t kScreenshotFrequency = 1800;  // seconds
inline constexpr std::int64_t kScreenshotThreshold = 2;
inline constexpr std::chrono::seconds kOfflineVpnAfter{600};
inline constexpr std::chrono::seconds kStartupVpnWindow{300};

// A frequency from the server: NaN, infinite and negative values are ignored, the rest is held to
// at least one second.
std::optional<double> acceptedHeartbeatFrequency(double seconds);

// Time left to sleep after a cycle that started at `startMs` and whose steps ended at `nowMs`
// (both whole milliseconds since 1970): interval − elapsed, never below 0, never above one day.
std::chrono::milliseconds remainingSleep(std::int64_t startMs, std::int64_t nowMs, double intervalSeconds);

// The screenshot wait counter after one heartbeat: counted down by the base interval cut to whole
// seconds (towards zero), saturating instead of overflowing.
std::int64_t countDownScreenshotWait(std::int64_t current, double baseIntervalSeconds);

inline bool screenshotDue(std::int64_t waitCounter) { return waitCounter < kScreenshotThreshold; }

}  // namespace oblanto
