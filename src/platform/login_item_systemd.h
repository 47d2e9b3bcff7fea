#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/model/player_paths.h"
#include "platform/login_item.h"

namespace oblanto {

// The player's start at log-in is its systemd user unit, enabled in the graphical session. The unit
// is the one launcher: a player it started is no second launch. A player started any other way
// while the unit is enabled is one when it keeps its files where the unit's player keeps them, and
// the unit counts as the log-in item that would start a second player; unregistering disables the
// unit (systemctl --user disable). A player with folders of its own (OBLANTO_HOME, a demo or a
// test) is another player: the unit is no entry of its own, and it is left alone. Where no folder
// of the user manager's unit search path holds the unit, it cannot be enabled, and systemctl is
// not asked: a process started on the way to the player's first frame costs more than the check.
class SystemdLoginItem final : public LoginItem {
 public:
  struct Result {
    int status = -1;  // -1: systemctl did not run or did not finish
    std::string output;
  };
  // Runs systemctl with its arguments; replaceable for tests.
  using Systemctl = std::function<Result(const std::vector<std::string>&)>;

  // `unitFolders`: where the user manager looks for units; empty for "ask systemctl in any case".
  // `dataFolder`: where this player keeps its data (the folder of its instance lock).
  explicit SystemdLoginItem(Systemctl systemctl = runSystemctl, std::filesystem::path cgroupFile = "/proc/self/cgroup",
                            std::vector<std::filesystem::path> unitFolders = userUnitFolders(),
                            std::filesystem::path dataFolder = dataRoot());

  bool isEnabled() const override;
  bool unregister(std::string& error) override;

  // True when the cgroup file places this process in the player's unit.
  bool runsInUnit() const;
  // Where the player the unit starts keeps its data: the data root of the service manager's
  // environment with the unit's own Environment= on top. Where systemd cannot say (no user
  // manager), that of this process's environment without OBLANTO_HOME, which the unit as
  // installed does not set.
  std::filesystem::path unitDataFolder() const;

  static Result runSystemctl(const std::vector<std::string>& arguments);
  // The user manager's unit search path from the environment, as systemd builds it; empty when
  // SYSTEMD_UNIT_PATH sets one of its own.
  static std::vector<std::filesystem::path> userUnitFolders();

 private:
  Systemctl systemctl_;
  std::filesystem::path cgroupFile_;
  std::vector<std::filesystem::path> unitFolders_;
  std::filesystem::path dataFolder_;
};

}  // namespace oblanto
