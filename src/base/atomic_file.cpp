/*
 * Replaces files by way of a temporary file in the target's folder, and clears away temporaries
 * left by interrupted writers. Both writing functions sync the file's data first and then share
 * renameDurably(), so the new name never points at unsynced bytes. Their failure paths unlink the
 * temporary and return the step with its errno. The clean-up recognises files purely by the name
 * pattern that writeFileAtomically() gives them, so the two must change together.
 */
#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace oblanto {
namespace {

FileWriteFailure failure(const char* step, int error) {
  return {std::string(step) + ": " + std::strerror(error), error};
}

// A bare name such as "a.txt" has an empty parent path, which cannot be opened as a folder; "."
// stands for it.
std::filesystem::path folderOf(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// The temporary file is synced and closed: rename it over the target and make that durable.
std::optional<FileWriteFailure> renameDurably(const std::filesystem::path& temporary,
                                              const std::filesystem::path& target) {
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    // Saved before unlink(), which may overwrite errno.
    const int error = errno;
    ::unlink(temporary.c_str());
    return failure("cannot replace the file", error);
  }
  // The rename itself is durable only once the folder is synced.
  if (const int dir = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
}

constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::size_t kTemporaryRandomLength = 6;  // the XXXXXX of mkostemp

// "." + <name of the file> + ".tmp-" + six characters: the temporary file of writeFileAtomically.
bool isTemporaryName(std::string_view name, std::string_view ofFile) {
  if (name.size() < 1 + kTemporaryMark.size() + kTemporaryRandomLength + 1 || name.front() != '.') return false;
  // What lies between the dot and the mark: ".a.txt.tmp-Ab12Cd" has 17 characters, and 17 - 1 - 5
  // - 6 leaves the 5 of "a.txt".
  const std::string_view stem = name.substr(1, name.size() - 1 - kTemporaryMark.size() - kTemporaryRandomLength);
  if (stem.empty() || name.substr(1 + stem.size(), kTemporaryMark.size()) != kTemporaryMark) return false;
  // An empty `ofFile` matches the temporaries of every file.
  return ofFile.empty() || stem == ofFile;
}

int removeTemporaries(const std::filesystem::path& folder, std::string_view ofFile) {
  int removed = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!isTemporaryName(name, ofFile)) continue;
    std::error_code type;
    // symlink_status() does not follow links, so a link or folder with a matching name is left
    // alone.
    if (it->symlink_status(type).type() != std::filesystem::file_type::regular || type) continue;
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace

std::optional<FileWriteFailure> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                                    mode_t mode) {
  // In the target's own folder because rename() cannot cross file systems.
  std::string temp = (folderOf(path) / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return failure("cannot create a temporary file", errno);

  auto abandon = [&](const char* step) {
    const int error = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return failure(step, error);
  };
  // mkostemp() creates the file with mode 0600; fchmod() sets the wanted mode regardless of the
  // umask.
  if (::fchmod(fd, mode) != 0) return abandon("cannot set permissions");
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return abandon("cannot write");
    }
    // write() may take fewer bytes than asked, so the loop goes on from where it stopped.
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  if (::fsync(fd) != 0) return abandon("cannot sync");
  // The descriptor is not closed again after a failure, hence no abandon() here.
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return failure("cannot close", error);
  }
  return renameDurably(temp, path);
}

std::optional<FileWriteFailure> moveFileIntoPlace(const std::filesystem::path& temporary,
                                                  const std::filesystem::path& target) {
  const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return failure("cannot open the finished file", error);
  }
  // fsync applies to the file, whichever descriptor asks: this one flushes what the writer wrote.
  if (::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    return failure("cannot sync", error);
  }
  ::close(fd);
  return renameDurably(temporary, target);
}

int removeAbandonedTemporaryFiles(const std::filesystem::path& file) {
  const auto folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  const std::string name = file.filename().string();
  // A path ending in a slash has no file name, and an empty name would make removeTemporaries()
  // delete the temporaries of every file.
  if (name.empty()) return 0;
  return removeTemporaries(folder, name);
}

int removeAbandonedTemporaryFilesIn(const std::filesystem::path& folder) { return removeTemporaries(folder, {}); }

}  // namespace oblanto
