#pragma once

namespace oblanto {

// The exit status with which the player asks its service manager to start it again (a restart
// task, a self-update). The shipped systemd unit restarts on every end and counts this status
// as a success (SuccessExitStatus=75).
inline constexpr int kRestartExitStatus = 75;

// The exit status of a player started where it has no display (outside the graphical session):
// starting it again would not help, so the unit does not restart on it (RestartPreventExitStatus=78).
inline constexpr int kNoDisplayExitStatus = 78;

}  // namespace oblanto
