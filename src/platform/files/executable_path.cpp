/*
 * Reads the target of Linux's /proc/self/exe link, without checking that the file still exists.
 */
#include "platform/files/executable_path.h"

namespace oblanto {

std::optional<std::filesystem::path> executablePath() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe;
}

}  // namespace oblanto
