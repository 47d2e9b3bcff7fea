/*
 * Fills a temporary file beside the target and touches the target only with the final rename. A
 * step that fails earlier removes the temporary file and returns the step's name with the system's
 * reason.
 */
#include "core/base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace oblanto {
namespace {

std::string failure(const char* step, int error) { return std::string(step) + ": " + std::strerror(error); }

}  // namespace

std::string writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
  const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  // For "a/list.json" this gives "a/.list.json.tmp-XXXXXX"; mkostemp replaces the X's in place, so
  // temp then holds the real name. The same folder matters because rename() cannot cross file
  // systems.
  std::string temp = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return failure("cannot create a temporary file", errno);

  auto abandon = [&](const char* step) {
    // Saved first, since close and unlink may overwrite errno.
    const int error = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return failure(step, error);
  };
  if (::fchmod(fd, mode) != 0) return abandon("cannot set permissions");
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return abandon("cannot write");
    }
    // write() may take fewer bytes than asked: with 6 of 10 written, the next round starts at byte
    // 6 with 4 left.
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  if (::fsync(fd) != 0) return abandon("cannot sync");
  // abandon() would close the descriptor a second time, so this branch cleans up by itself.
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return failure("cannot close", error);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return failure("cannot replace the file", error);
  }
  // The rename itself is durable only once the folder is synced.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace oblanto
