#include "base/file_text.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace oblanto {

std::optional<std::string> readFileText(const std::filesystem::path& path, std::uintmax_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || text.size() + std::size_t(n) > limit) {
      const int error = n < 0 ? errno : EFBIG;
      ::close(fd);
      errno = error;
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer, std::size_t(n));
  }
  ::close(fd);
  return text;
}

}  // namespace oblanto
