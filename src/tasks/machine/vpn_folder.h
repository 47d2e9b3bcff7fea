#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace oblanto {

// Moves each entry of the unpacked folder into the VPN folder, replacing an entry of the same
// name; the other entries of the VPN folder stay. An entry that cannot be moved in leaves the one
// it was to replace in its place. Answers why a move failed, or none.
std::optional<std::string> moveIntoVpnFolder(const std::filesystem::path& unpacked, const std::filesystem::path& vpn);

}  // namespace oblanto
