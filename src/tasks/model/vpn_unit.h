#pragma once

#include <optional>
#include <string>

namespace oblanto {

// The player's OpenVPN client as a systemd system unit.
inline constexpr const char* kVpnUnitName = "oblanto-openvpn.service";
inline constexpr const char* kInstalledVpnUnit = "/etc/systemd/system/oblanto-openvpn.service";

struct VpnUnitPaths {
  std::string workingDirectory;  // "VPN/<serial>"
  std::string configFile;        // "<serial>.ovpn", inside the working directory
  std::string outputFile;        // "tmpFiles/oblanto_vpn.out"
  std::string errorFile;         // "tmpFiles/oblanto_vpn.err"
};

// The unit's bytes: the same paths always give the same bytes, so an unchanged configuration
// never asks for a new installation. Debian's openvpn runs scripts of no kind and drops to
// nobody once the tunnel is up. None when a path is not absolute or holds a character the unit
// file or the install script would read otherwise (blanks, quotes, "%", "$", "\", controls).
// The install script renders the same text and refuses any other.
std::optional<std::string> renderVpnUnit(const VpnUnitPaths& paths);

}  // namespace oblanto
