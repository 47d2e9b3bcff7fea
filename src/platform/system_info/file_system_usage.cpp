/*
 * Multiplies statvfs block counts by f_frsize, the unit they are counted in, widening to 64 bits
 * before the product.
 */
#include "platform/system_info/file_system_usage.h"

#include <sys/statvfs.h>

namespace oblanto {

std::optional<FileSystemUsage> fileSystemUsage(const std::filesystem::path& path) {
  struct statvfs fs {};
  if (::statvfs(path.c_str(), &fs) != 0) return std::nullopt;
  return FileSystemUsage{std::uint64_t(fs.f_blocks) * fs.f_frsize, std::uint64_t(fs.f_bfree) * fs.f_frsize};
}

}  // namespace oblanto
