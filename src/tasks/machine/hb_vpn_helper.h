#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "tasks/model/vpn_unit.h"

namespace oblanto {

class ServiceUnits;

// Runs the player's OpenVPN client as the system unit "oblanto-openvpn.service": renders the unit,
// has the root-owned install script copy the configuration of the current serial number into
// root's folder, check the copy and put the unit in place, and starts and stops it through
// systemd. Remembers in "playerVpnIsRunning" whether the player started it. Blocks the calling
// thread.
class HBVPNHelper {
 public:
  // A piece the unit needs is missing; what() is "Error finding " and the piece's name.
  class PlistPrepError : public std::runtime_error {
   public:
    explicit PlistPrepError(const std::string& name) : std::runtime_error("Error finding " + name) {}
  };

  struct Environment {
    ServiceUnits& units;
    std::function<std::string()> serialNumber;
    std::filesystem::path installedUnit;  // kInstalledVpnUnit on a machine
    // Where the install scripts lie; none: the installed package's.
    std::optional<std::filesystem::path> scriptsFolder = std::nullopt;
    // Root's copy and the output; the machine's unless a test names its own.
    VpnUnitPaths unitPaths = {};
  };
  explicit HBVPNHelper(Environment environment) : env_(std::move(environment)) {}

  // Throws PlistPrepError, or the failure of the script or of systemd.
  void startVpn();
  // Only a VPN the player started; throws when systemd or the rule refuses.
  void stopVpn();
  // Writes the unit into "tmpFiles" and answers its path; throws when the current serial number
  // has no configuration.
  std::filesystem::path prepareUnit();
  // "VPN/<serial>/<serial>.ovpn", the configuration the install script copies; none without a
  // usable serial number.
  std::optional<std::filesystem::path> configurationFile() const;
  // Whether the password-less sudo rules let the player install and start the unit.
  bool sudoAllowsItsCommands();

 private:
  std::optional<std::filesystem::path> script(const std::string& name) const;
  Environment env_;
};

}  // namespace oblanto
