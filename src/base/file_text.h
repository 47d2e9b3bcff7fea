#pragma once

// Reading a whole file through one descriptor, also the kernel's files of /proc and /sys, which
// report no size.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace oblanto {

// None when the file cannot be opened or read, or grows past `limit` bytes.
std::optional<std::string> readFileText(const std::filesystem::path& path, std::uintmax_t limit);

}  // namespace oblanto
