/*
 * Unpacks a tar archive into a fresh folder, behind a single C entry point that a host loads at
 * run time. The entry point calls extract, which makes the target, opens the reader and hands both
 * to extractInto for the walk over the entries. Refusals travel up as optional texts, where an
 * empty optional means success. Nothing is cleaned up during the walk: extract alone removes the
 * half-filled target.
 */
#include "platform/archive/archive_extractor.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <system_error>

namespace oblanto {
namespace {

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

// The entry's path as parts below the target, or the refusal.
std::optional<std::string> refusePath(const std::string& name, std::filesystem::path& relative) {
  // Fills `relative` with the cleaned path: "./a//b/" becomes "a/b", while "a/../b" is refused
  // although it would stay inside. It can end up empty, as for "./", which the caller must handle.
  if (name.empty()) return "an entry without a name";
  if (name.front() == '/') return "the absolute path \"" + name + "\"";
  relative.clear();
  for (const auto& part : std::filesystem::path(name)) {
    const std::string text = part.string();
    if (text == "..") return "the path \"" + name + "\" leaves the folder";
    if (text.empty() || text == "." || text == "/") continue;
    relative /= part;
  }
  return std::nullopt;
}

// A write may take only part of the data, so the rest is offered again until none is left; an
// interrupted call is simply repeated.
bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

std::optional<std::string> extractInto(archive* a, const std::filesystem::path& target,
                                       const ArchiveExtractRules& rules) {
  // Counts over all entries, not per file, so many small files reach the limit just as one large
  // file does.
  std::uint64_t total = 0;
  archive_entry* entry = nullptr;
  for (;;) {
    const int header = archive_read_next_header(a, &entry);
    if (header == ARCHIVE_EOF) return std::nullopt;
    // Results down to ARCHIVE_WARN still leave a usable entry; only the more serious ones end the
    // walk.
    if (header < ARCHIVE_WARN) return std::string("not a readable archive: ") + archive_error_string(a);
    const char* rawName = archive_entry_pathname(entry);
    std::filesystem::path relative;
    // A missing name is passed as "" and refused here, so rawName is not null in any of the
    // messages below.
    if (auto refused = refusePath(rawName ? rawName : "", relative)) return refused;
    if (archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr)
      return "the link \"" + std::string(rawName) + "\"";
    const mode_t type = archive_entry_filetype(entry);
    if (relative.empty()) {
      // The archive's own root entry stands for the target, which already exists.
      if (type == AE_IFDIR) continue;  // "./"
      return "an entry without a name";
    }
    const std::filesystem::path path = target / relative;
    std::error_code ec;
    // Every folder on the way is one this extraction made: nothing here can be a link.
    for (auto parent = relative.parent_path(); !parent.empty(); parent = parent.parent_path()) {
      const auto folder = target / parent;
      if (std::filesystem::is_symlink(folder, ec)) return "a link on the way to \"" + std::string(rawName) + "\"";
    }
    std::filesystem::create_directories(path.parent_path(), ec);
    if (type == AE_IFDIR) {
      // EEXIST is no failure: a file "a/b" listed before its folder "a" has already had "a"
      // created for it. The lstat then makes sure that what exists is a folder and not a file or a
      // link.
      if (::mkdir(path.c_str(), rules.directoryMode) != 0 && errno != EEXIST)
        return "could not create " + path.string();
      struct stat info {};
      if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return "\"" + std::string(rawName) + "\" is no folder";
      ::chmod(path.c_str(), rules.directoryMode);
      continue;
    }
    if (type != AE_IFREG) return "\"" + std::string(rawName) + "\" is neither a file nor a folder";
    // With executableMode 0700, an entry of mode 0755 gets 0700 and one of mode 0644 gets
    // fileMode. With executableMode 0 both get fileMode.
    const bool executable = rules.executableMode != 0 && (archive_entry_perm(entry) & 0111) != 0;
    const mode_t mode = executable ? rules.executableMode : rules.fileMode;
    // O_EXCL and O_NOFOLLOW: a second entry of the same name, or anything placed there, is refused.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return "could not create \"" + std::string(rawName) + "\"";
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    // Errors while copying are kept here and leave the loop by break, so the descriptor is closed
    // in one place before the refusal is returned.
    std::optional<std::string> failure;
    for (;;) {
      const int read = archive_read_data_block(a, &block, &size, &offset);
      if (read == ARCHIVE_EOF) break;
      if (read < ARCHIVE_WARN) {
        failure = std::string("the archive is cut or damaged: ") + archive_error_string(a);
        break;
      }
      // Counted before writing, so the block that crosses the limit never reaches the disk; a
      // total of exactly maxBytes is still accepted.
      total += size;
      if (total > rules.maxBytes) {
        failure = "the archive unpacks to more than " + std::to_string(rules.maxBytes) + " bytes";
        break;
      }
      // Blocks of a sparse file can leave gaps between them, so each is written at its own offset.
      if (::lseek(fd, offset, SEEK_SET) < 0 || !writeAll(fd, static_cast<const char*>(block), size)) {
        failure = "could not write \"" + std::string(rawName) + "\"";
        break;
      }
    }
    ::fchmod(fd, mode);  // the umask does not decide
    ::close(fd);
    if (failure) return failure;
  }
}

std::optional<std::string> extract(const std::filesystem::path& archivePath, const std::filesystem::path& target,
                                   const ArchiveExtractRules& rules) {
  std::error_code ec;
  // symlink_status does not follow links, so even a dangling link counts as existing. This return
  // leaves whatever is there untouched.
  if (std::filesystem::exists(std::filesystem::symlink_status(target, ec)))
    return "the target " + target.string() + " exists";
  std::filesystem::create_directories(target.parent_path(), ec);
  // From here on the folder belongs to this call, which is why a later failure may remove it
  // whole.
  if (::mkdir(target.c_str(), rules.directoryMode) != 0) return "could not create " + target.string();
  std::unique_ptr<archive, ArchiveCloser> a(archive_read_new());
  archive_read_support_filter_all(a.get());
  // All compressions are enabled but only tar formats, so a zip file, for example, is refused.
  archive_read_support_format_tar(a.get());
  archive_read_support_format_gnutar(a.get());
  std::optional<std::string> failure;
  if (archive_read_open_filename(a.get(), archivePath.c_str(), 64 * 1024) != ARCHIVE_OK) {
    failure = std::string("not a readable archive: ") + archive_error_string(a.get());
  } else {
    failure = extractInto(a.get(), target, rules);
  }
  if (failure) std::filesystem::remove_all(target, ec);
  return failure;
}

}  // namespace
}  // namespace oblanto

// C linkage keeps the exported name unmangled, so it can be looked up as kExtractArchiveSymbol.
// `refusal` is written only when the answer is false.
extern "C" __attribute__((visibility("default"))) bool oblantoExtractArchive(const char* archive, const char* target,
                                                                             const oblanto::ArchiveExtractRules& rules,
                                                                             std::string& refusal) {
  const auto refused = oblanto::extract(archive, target, rules);
  if (refused) refusal = *refused;
  return !refused;
}
