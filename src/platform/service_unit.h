#pragma once

namespace oblanto {

// The systemd user unit that starts the player (packaging/oblanto.service).
inline constexpr const char* kServiceUnitName = "oblanto.service";

// The exit status with which the player asks its unit to start it again (restart task,
// self-update); the unit counts it as a success and starts the player again.
inline constexpr int kRestartExitStatus = 75;

}  // namespace oblanto
