#pragma once

#include <optional>
#include <string_view>

namespace oblanto {

// The refusal of an OpenVPN configuration that root would run with more than a tunnel: a
// directive that runs a program or loads code (plugin, up, down, ...), raises the script level,
// pulls in another file as configuration, or has root write or change to a path of the file's
// choosing (log, status, writepid, cd, chroot, ...). Inline blocks (<ca>...</ca>) are data. None
// when the configuration may be used.
std::optional<std::string> refuseOpenVpnConfiguration(std::string_view text);

}  // namespace oblanto
