#pragma once

namespace oblanto {

// The systemd user unit that starts the player (packaging/oblanto.service); the status with which
// the player asks it for a new start is base/restart_exit_status.h's.
inline constexpr const char* kServiceUnitName = "oblanto.service";

}  // namespace oblanto
