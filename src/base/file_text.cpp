#include "base/file_text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

namespace oblanto {

std::optional<FileBytes> readFileBytes(const std::filesystem::path& path, std::uintmax_t limit) {
  // Not blocking: a FIFO put in a file's place would hold the open until a writer came, and the
  // read after it until the writer ended.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  const auto fail = [fd](int error) -> std::optional<FileBytes> {
    ::close(fd);
    errno = error;
    return std::nullopt;
  };
  struct stat status {};
  if (::fstat(fd, &status) != 0) return fail(errno);
  if (!S_ISREG(status.st_mode)) return fail(S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
  // Read into a buffer of the file's length and one byte more, so that a file that has not
  // changed is read in one call and its end seen by the next; a kernel file (no length) or one
  // that grew is read on into a larger buffer.
  const std::uintmax_t room = std::min<std::uintmax_t>(limit, std::numeric_limits<std::size_t>::max() - 1) + 1;
  const std::uintmax_t reported = status.st_size > 0 ? std::uintmax_t(status.st_size) : 0;
  std::size_t capacity = std::size_t(std::min(reported + 1, room));
  FileBytes bytes{std::make_unique_for_overwrite<char[]>(capacity), 0};
  for (;;) {
    if (bytes.size == capacity) {
      if (bytes.size > limit) return fail(EFBIG);
      capacity = std::size_t(std::min<std::uintmax_t>(std::max<std::uintmax_t>(capacity * 2, 65536), room));
      auto larger = std::make_unique_for_overwrite<char[]>(capacity);
      std::memcpy(larger.get(), bytes.data.get(), bytes.size);
      bytes.data = std::move(larger);
    }
    const ssize_t n = ::read(fd, bytes.data.get() + bytes.size, capacity - bytes.size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno);
    if (n == 0) break;
    bytes.size += std::size_t(n);
  }
  ::close(fd);
  return bytes;  // shorter than its buffer, so at most `limit` bytes
}

std::optional<std::string> readFileText(const std::filesystem::path& path, std::uintmax_t limit) {
  auto bytes = readFileBytes(path, limit);
  if (!bytes) return std::nullopt;
  return std::string(bytes->data.get(), bytes->size);
}

}  // namespace oblanto
