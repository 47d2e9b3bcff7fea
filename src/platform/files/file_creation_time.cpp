/*
 * Gets birth and modification time in one statx call and converts the chosen one.
 */
#include "platform/files/file_creation_time.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace oblanto {

std::optional<std::chrono::system_clock::time_point> fileCreationTime(const std::filesystem::path& path) {
  struct statx st{};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &st) != 0) return std::nullopt;
  // The returned mask tells whether the file system supplied a birth time; asking for it does not
  // guarantee one.
  const auto& t = (st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_mtime;
  using Clock = std::chrono::system_clock;
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(t.tv_sec) +
                                                                       std::chrono::nanoseconds(t.tv_nsec)));
}

}  // namespace oblanto
