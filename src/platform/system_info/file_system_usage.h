#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace oblanto {

// The size of the file system that holds `path` and its free bytes (statvfs); none when it
// cannot be asked.
struct FileSystemUsage {
  std::uint64_t totalBytes = 0;
  std::uint64_t freeBytes = 0;
};
std::optional<FileSystemUsage> fileSystemUsage(const std::filesystem::path& path);

}  // namespace oblanto
