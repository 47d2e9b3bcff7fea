/*
 * Reads and changes the two local trees of a group. getLocalFiles and readLocalFileInfo report
 * what is on disk, setFetchedETag and setModificationDate stamp a file with the values that
 * readLocalFileInfo later returns, and moveSyncToLive renames finished files into the live tree
 * and then prunes both trees. Paths are examined without following symbolic links, so a link
 * counts as a file of its own, even when it points to a folder.
 */
#include "content/local_reconciliation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

#include "base/logging/log.h"

namespace oblanto {

namespace fs = std::filesystem;

namespace {
constexpr const char* kETagAttribute = "user.oblanto.etag";
}  // namespace

// Calls itself for each entry; a path that is not a folder yields just itself. A missing or
// unreadable folder adds nothing to the list and raises no error.
std::vector<fs::path> getLocalFiles(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  auto status = fs::symlink_status(folder, ec);
  if (ec || !fs::exists(status)) return out;
  if (!fs::is_directory(status)) {
    out.push_back(folder);
    return out;
  }
  fs::directory_iterator it(folder, ec), end;
  if (ec) return out;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    auto inner = getLocalFiles(it->path());
    out.insert(out.end(), inner.begin(), inner.end());
  }
  return out;
}

LocalFileInfo readLocalFileInfo(const fs::path& path) {
  LocalFileInfo info;
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return info;
  info.exists = true;
  info.isFolder = S_ISDIR(st.st_mode);
  info.modified = TimePoint(std::chrono::duration_cast<TimePoint::duration>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  // Folders and links get no size and no ETag; without a size, fileNeedsDownload asks for a fetch.
  if (S_ISREG(st.st_mode)) {
    info.size = std::int64_t(st.st_size);
    char eTag[256];
    // Fails when the attribute is absent or longer than the buffer; the ETag then stays unset, and
    // the comparison rests on date and size alone.
    const ssize_t length = ::lgetxattr(path.c_str(), kETagAttribute, eTag, sizeof eTag);
    if (length >= 0) info.eTag = std::string(eTag, std::size_t(length));
  }
  return info;
}

bool setFetchedETag(const fs::path& path, const std::string& eTag) {
  return ::lsetxattr(path.c_str(), kETagAttribute, eTag.data(), eTag.size(), 0) == 0;
}

bool setModificationDate(const fs::path& path, TimePoint when) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
  timespec times[2];
  // Leaves the access time as it is; only the second entry, the modification time, is set.
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = time_t(ns / 1'000'000'000);
  times[1].tv_nsec = long(ns % 1'000'000'000);
  // Division rounds towards zero, but tv_nsec must not be negative. For 1.5 s before 1970 the
  // parts are -1 s and -500000000 ns, which become -2 s and +500000000 ns.
  if (times[1].tv_nsec < 0) {
    times[1].tv_nsec += 1'000'000'000;
    times[1].tv_sec -= 1;
  }
  return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

void deleteFiles(const std::vector<fs::path>& paths) {
  for (const auto& path : paths) {
    std::error_code ec;
    auto status = fs::symlink_status(path, ec);
    if (ec || !fs::exists(status)) continue;
    if (!fs::is_directory(status)) {
      LOG_INFO("Removing: {}", path.string());
      fs::remove(path, ec);
      continue;
    }
    fs::directory_iterator it(path, ec);
    if (ec) continue;
    if (it == fs::directory_iterator()) {
      LOG_INFO("Removing empty Directory: {}", path.string());
      fs::remove(path, ec);
    }
  }
}

PublishResult moveSyncToLive(const fs::path& syncRoot, const fs::path& liveRoot) {
  PublishResult result;
  std::error_code ec;
  fs::recursive_directory_iterator it(syncRoot, fs::directory_options::skip_permission_denied, ec), end;
  if (ec) {
    result.enumerated = false;
    return result;
  }
  for (; it != end; it.increment(ec)) {
    if (ec) {
      result.failures.push_back("could not read the sync tree: " + ec.message());
      break;
    }
    const fs::path source = it->path();
    if (source.filename().string().front() == '.') {
      // Skipping a hidden folder's own entry is not enough: without this the iterator would still
      // go down into it.
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    // With sync root /s and live root /l, /s/a/b.mp4 goes to /l/a/b.mp4.
    const fs::path target = liveRoot / source.lexically_relative(syncRoot);
    std::error_code statEc;
    auto status = it->symlink_status(statEc);
    if (statEc) continue;
    if (fs::is_directory(status)) {
      std::error_code mk;
      if (fs::exists(fs::symlink_status(target, mk)) && !fs::is_directory(fs::symlink_status(target, mk))) {
        fs::remove(target, mk);  // a file that is now a folder: the file is no longer listed
      }
      // The iterator gives a folder before its contents, so the target folder exists by the time
      // its files are renamed into it.
      fs::create_directories(target, mk);
      continue;
    }
    // A folder where a file goes can only be an emptied one; anything else stays and fails.
    std::error_code tEc;
    auto targetStatus = fs::symlink_status(target, tEc);
    if (fs::is_directory(targetStatus)) fs::remove(target, tEc);
    // rename works only within one file system, so both trees must lie on the same one; otherwise
    // each file ends up in failures.
    if (::rename(source.c_str(), target.c_str()) != 0) {
      result.failures.push_back(source.string() + ": " + std::strerror(errno));
    }
  }
  removeEmptyDirectories(syncRoot);
  removeEmptyDirectories(liveRoot);
  return result;
}

void removeEmptyDirectories(const fs::path& folder) {
  std::error_code ec;
  auto status = fs::symlink_status(folder, ec);
  if (ec || !fs::is_directory(status)) return;
  // The entries are collected before the recursion, which deletes some of them and would otherwise
  // change the folder while it is being listed.
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  if (ec) return;
  for (const auto& entry : entries) removeEmptyDirectories(entry);
  // Listed afresh, because the recursion may just have removed the last sub-folder.
  fs::directory_iterator again(folder, ec);
  if (ec) return;
  if (again == fs::directory_iterator()) fs::remove(folder, ec);
}

}  // namespace oblanto
