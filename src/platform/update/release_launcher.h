#pragma once

#include <optional>
#include <string>

namespace oblanto {

// What the player's user unit is asked to show (systemctl --user show oblanto.service with these
// properties) to tell whether it starts the player's releases.
inline constexpr const char* kReleaseStartProperties = "--property=LoadState,NeedDaemonReload,ExecStart";

// Whether a release made current will start: the player's unit must be loaded and start the
// launcher, oblanto-launch.sh (the drop-in of README), which starts the current release; a unit
// that starts the program of a package, or a drop-in systemd has not loaded yet, would start the
// old player again. `status` and `shown` are systemctl's exit status and output. None when the
// release will start, else why not.
std::optional<std::string> refuseReleaseStart(int status, const std::string& shown);

}  // namespace oblanto
