#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/login_item.h"

namespace oblanto {

// The player's start at log-in is its systemd user unit, enabled in the graphical session. The unit
// is the one launcher: a player it started is no second launch. A player started any other way
// while the unit is enabled is one, and the unit counts as the log-in item that would start a
// second player; unregistering disables the unit (systemctl --user disable).
class SystemdLoginItem final : public LoginItem {
 public:
  struct Result {
    int status = -1;  // -1: systemctl did not run or did not finish
    std::string output;
  };
  // Runs systemctl with its arguments; replaceable for tests.
  using Systemctl = std::function<Result(const std::vector<std::string>&)>;

  explicit SystemdLoginItem(Systemctl systemctl = runSystemctl, std::filesystem::path cgroupFile = "/proc/self/cgroup");

  bool isEnabled() const override;
  bool unregister(std::string& error) override;

  // True when the cgroup file places this process in the player's unit.
  bool runsInUnit() const;

  static Result runSystemctl(const std::vector<std::string>& arguments);

 private:
  Systemctl systemctl_;
  std::filesystem::path cgroupFile_;
};

}  // namespace oblanto
