#pragma once

#include <optional>
#include <string>

namespace oblanto {

// The player's OpenVPN client as a systemd system unit.
inline constexpr const char* kVpnUnitName = "oblanto-openvpn.service";
inline constexpr const char* kInstalledVpnUnit = "/etc/systemd/system/oblanto-openvpn.service";
// Root's copy of the configuration, checked there, which alone the unit reads: the player's own
// folder is the player's user's to change at any time.
inline constexpr const char* kVpnConfigurationFolder = "/etc/oblanto/vpn";
inline constexpr const char* kVpnConfigurationName = "oblanto.ovpn";
// Where the unit writes openvpn's output: a folder of root's, for a file in a folder the
// player's user owns can be swapped for a link to any file root then appends to.
inline constexpr const char* kVpnOutputFolder = "/var/log/oblanto";
inline constexpr const char* kVpnOutputName = "oblanto_vpn.out";
inline constexpr const char* kVpnErrorName = "oblanto_vpn.err";

// The unit's folders: the machine's (above), or a test's.
struct VpnUnitPaths {
  std::string configurationFolder = kVpnConfigurationFolder;
  std::string outputFolder = kVpnOutputFolder;
};

// The unit's bytes: the same folders always give the same bytes. Nothing in it comes from the
// configuration or the caller. openvpn reads root's copy, runs scripts of no kind and drops to
// nobody once the tunnel is up; the options after --config win over the configuration's. None
// when a folder is not absolute or holds a character the unit file or the install script would
// read otherwise (blanks, quotes, "%", "$", "\", controls). The install script renders the same
// text and refuses any other.
std::optional<std::string> renderVpnUnit(const VpnUnitPaths& paths = {});

}  // namespace oblanto
