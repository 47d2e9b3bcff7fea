#pragma once

// Reading a whole regular file through one descriptor, also the kernel's files of /proc and /sys,
// which report no size. Only a regular file is read: a FIFO, a device or a folder in its place
// gives none at once, never a wait for a writer.

#include <cerrno>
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

// None when the file cannot be opened or read (errno: EISDIR for a folder, EINVAL for another
// file that is not a regular one), or grows past `limit` bytes (EFBIG).
std::optional<FileBytes> readFileBytes(const std::filesystem::path& path, std::uintmax_t limit);
std::optional<std::string> readFileText(const std::filesystem::path& path, std::uintmax_t limit);

// Whether the errno of a read that gave none says the file is no regular one.
inline bool notRegularFile(int error) { return error == EINVAL || error == EISDIR; }

}  // namespace oblanto
