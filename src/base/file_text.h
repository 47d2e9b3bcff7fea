#pragma once

// Reading a whole file through one descriptor, also the kernel's files of /proc and /sys, which
// report no size.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace oblanto {

// A file's bytes as read, in a buffer that was not cleared first (for a reader that parses them
// where they lie).
struct FileBytes {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
};

// None when the file cannot be opened or read, or grows past `limit` bytes.
std::optional<FileBytes> readFileBytes(const std::filesystem::path& path, std::uintmax_t limit);
std::optional<std::string> readFileText(const std::filesystem::path& path, std::uintmax_t limit);

}  // namespace oblanto
