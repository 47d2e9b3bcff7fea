/*
 * Appends rows to a play-log file and keeps size_ at the end of the last write that went through
 * whole. PlayLogFile::open() reads the file back through readFilePrefix() to find where the whole
 * rows end, and append() cuts back to size_ when a write comes up short. Failures travel as text,
 * through `error` or as the return value.
 */
#include "core/play_log/play_log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/logging/log.h"
#include "core/play_log/model/csv_writer.h"

namespace oblanto {
namespace {

// Reads errno, so it has to run before ::close(), which may change it.
std::string errnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

bool readFilePrefix(const std::filesystem::path& path, off_t limit, std::string& out, std::string& error) {
  out.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errnoText("open");
    return false;
  }
  char buffer[64 * 1024];
  while (limit < 0 || static_cast<off_t>(out.size()) < limit) {
    size_t want = sizeof buffer;
    // With a limit of 100000 the first full read takes 65536 bytes and the next asks for 34464, so
    // out never passes the limit. A file that ends sooner still succeeds, with a shorter out.
    if (limit >= 0) want = std::min<size_t>(want, static_cast<size_t>(limit) - out.size());
    const ssize_t n = ::read(fd, buffer, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errnoText("read");
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

std::string syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errnoText("open folder");
  std::string error;
  if (::fsync(fd) != 0) error = errnoText("fsync folder");
  ::close(fd);
  return error;
}

std::shared_ptr<PlayLogFile> PlayLogFile::open(const std::filesystem::path& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = errnoText("open");
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = errnoText("fstat");
    ::close(fd);
    return nullptr;
  }
  off_t size = st.st_size;
  if (size > 0) {
    // A row cut off by an earlier crash would glue itself to the next row: cut it away.
    std::string content;
    if (!readFilePrefix(path, size, content, error)) {
      ::close(fd);
      return nullptr;
    }
    const auto whole = static_cast<off_t>(completeRowsLength(content));
    if (whole < static_cast<off_t>(content.size())) {
      // If 120 bytes end in 20 of an unfinished row, whole is 100. O_APPEND then puts the next
      // write at the new end.
      if (::ftruncate(fd, whole) != 0) {
        error = errnoText("ftruncate");
        ::close(fd);
        return nullptr;
      }
      LOG_WARNING("cut {} bytes of an incomplete last row from {}", content.size() - static_cast<size_t>(whole),
                  path.string());
    }
    size = whole;
  }
  return std::shared_ptr<PlayLogFile>(new PlayLogFile(path, fd, size));
}

PlayLogFile::~PlayLogFile() { ::close(fd_); }

bool PlayLogFile::isStillLinked() const {
  struct stat st {};
  // The open descriptor outlives the file's name, so a link count of 0 shows the removal. A
  // failing fstat also answers false.
  return ::fstat(fd_, &st) == 0 && st.st_nlink > 0;
}

std::string PlayLogFile::append(std::string_view bytes) {
  // size_ moves only after a full write, so it stays the point to cut back to between tries.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n == static_cast<ssize_t>(bytes.size())) {
      size_ += n;
      return {};
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return errnoText("write");
    }
    // A short write: never leave part of a row behind. The next try tells why (e.g. a full disk).
    if (::ftruncate(fd_, size_) != 0) return errnoText("short write, then ftruncate");
  }
  return "short write";
}

std::string PlayLogFile::sync() const {
  if (::fsync(fd_) != 0) return errnoText("fsync");
  return {};
}

}  // namespace oblanto
