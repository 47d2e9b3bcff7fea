#pragma once

// Reading a file of the player's own folders (config, data, state, content) that it did not just
// write itself: only a regular file, whole and up to a bound, through the one reader of regular
// files. Anything else in its place (a FIFO, a device, a folder, a file past its bound, one that
// cannot be read) is taken as absent, and one warning names the file and why.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace oblanto {

// None when the file is absent (nothing logged) and when it is not read (logged).
std::optional<std::string> readOwnFile(const std::filesystem::path& path, std::uintmax_t limit);

}  // namespace oblanto
