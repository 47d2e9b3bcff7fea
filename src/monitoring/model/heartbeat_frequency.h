#pragma once

// The bounds of the heartbeat interval, shared by the monitoring rules that shorten it and the
// heartbeat loop that sleeps it.

namespace oblanto {

inline constexpr double kDefaultHeartbeatFrequency = 30.0;  // seconds
// No interval, from the server or a monitoring session, makes the heartbeats come faster than this.
inline constexpr double kMinimumHeartbeatFrequency = 1.0;  // seconds

}  // namespace oblanto
