#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace oblanto {

class ServiceUnits;

// Runs the player's OpenVPN client as the system unit "oblanto-openvpn.service": renders the unit
// for the current serial number, has the root-owned install script put it in place when it
// differs from the installed one, and starts and stops it through systemd. Remembers in
// "playerVpnIsRunning" whether the player started it. Blocks the calling thread.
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
    // Where the install scripts lie; none: the player's resources.
    std::optional<std::filesystem::path> scriptsFolder = std::nullopt;
  };
  explicit HBVPNHelper(Environment environment) : env_(std::move(environment)) {}

  // Throws PlistPrepError, or the failure of the script or of systemd.
  void startVpn();
  // Only a VPN the player started; throws when systemd or the rule refuses.
  void stopVpn();
  // Writes the unit for the current serial number into "tmpFiles" and answers its path.
  std::filesystem::path prepareUnit();
  // Whether the password-less sudo rules let the player install and start the unit.
  bool sudoAllowsItsCommands();

 private:
  std::optional<std::filesystem::path> script(const std::string& name) const;
  Environment env_;
};

}  // namespace oblanto
