/*
 * Renders the text of the systemd unit that runs openvpn. Both folders must pass plainPath before
 * they are joined into the otherwise fixed text, because nothing is quoted or escaped there.
 */
#include "tasks/model/vpn_unit.h"

#include <algorithm>

namespace oblanto {
namespace {

// Accepts "/etc/oblanto/vpn" but not "/", "/etc/oblanto/vpn/", "/etc//vpn" or "/etc/../vpn", so a
// folder has one plain spelling.
bool plainPath(const std::string& path) {
  if (path.size() < 2 || path.front() != '/' || path.back() == '/') return false;
  if (path.find("/../") != std::string::npos || path.find("/./") != std::string::npos || path.ends_with("/..") ||
      path.ends_with("/.") || path.find("//") != std::string::npos)
    return false;
  // An allowed list instead of a forbidden one: a character not thought of is refused, bytes
  // outside ASCII included.
  return std::all_of(path.begin(), path.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
           c == '_' || c == '-' || c == '@' || c == '+';
  });
}

}  // namespace

std::optional<std::string> renderVpnUnit(const VpnUnitPaths& paths) {
  if (!plainPath(paths.configurationFolder) || !plainPath(paths.outputFolder)) return std::nullopt;
  // --config gets only the file name, which is found through WorkingDirectory, so these two lines
  // belong together. Any change of this text must be matched in the install script, which compares
  // it.
  return std::string("# Written by the player; the install script accepts this form only.\n"
                     "[Unit]\n"
                     "Description=Oblanto player VPN\n"
                     "Wants=network-online.target\n"
                     "After=network-online.target\n"
                     "\n"
                     "[Service]\n"
                     "Type=simple\n"
                     "WorkingDirectory=") +
         paths.configurationFolder +
         "\n"
         "ExecStart=/usr/sbin/openvpn --config " +
         kVpnConfigurationName +
         " --script-security 1 --user nobody --group nogroup\n"
         "StandardOutput=append:" +
         paths.outputFolder + "/" + kVpnOutputName +
         "\n"
         "StandardError=append:" +
         paths.outputFolder + "/" + kVpnErrorName +
         "\n"
         "Restart=always\n"
         "RestartSec=5\n"
         "\n"
         "[Install]\n"
         "WantedBy=multi-user.target\n";
}

}  // namespace oblanto
