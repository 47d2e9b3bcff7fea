#pragma once

namespace oblanto {

// The exit status with which the player asks its service manager to start it again (a restart
// task, a self-update). The shipped systemd unit restarts on every end and counts this status
// as a success (SuccessExitStatus=75).
inline constexpr int kRestartExitStatus = 75;

}  // namespace oblanto
