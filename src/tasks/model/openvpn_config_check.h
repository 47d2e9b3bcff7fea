#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace oblanto {

// The check of an OpenVPN configuration that root's openvpn reads, directive by directive as
// openvpn reads it (openvpn_config_reader.h). Only known-harmless directives of a client pass:
// none that runs a program or loads code, raises the script level, changes folder, or has root
// write a file or listen on a port. Every file a directive names (keys, certificates, an
// included configuration) is a plain path inside the configuration's folder, and every included
// configuration ("config <file>") and inline <connection> block passes the same check.
struct OpenVpnConfigCheck {
  // Why openvpn must not read it; none when it may.
  std::optional<std::string> refusal;
  // The files it names, included configurations among them, each once, in the order named.
  std::vector<std::string> files;
  // Included configurations that could not be read: the check is complete only without them.
  std::vector<std::string> missing;
};

// Reads the configuration `name` and what it includes through `read`, which answers the text of
// a file of the configuration's folder by its path there, or none.
using OpenVpnFileReader = std::function<std::optional<std::string>(const std::string& path)>;
OpenVpnConfigCheck checkOpenVpnConfiguration(const std::string& name, const OpenVpnFileReader& read);

// A path a directive may name: inside the folder, parts of letters, digits, ".", "_" and "-",
// none of them "." or "..", none beginning with "-".
bool plainOpenVpnPath(const std::string& path);

}  // namespace oblanto
