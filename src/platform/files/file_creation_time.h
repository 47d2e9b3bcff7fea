#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

namespace oblanto {

// When a file (or the link itself, for a symbolic link) was created; its last modification on
// file systems that keep no birth time. nullopt when the file cannot be examined.
std::optional<std::chrono::system_clock::time_point> fileCreationTime(const std::filesystem::path& path);

}  // namespace oblanto
