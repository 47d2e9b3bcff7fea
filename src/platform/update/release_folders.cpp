/*
 * Installs releases by moving folders and swapping symbolic links under one root. A release is
 * unpacked into the path from makePartialFolder(), then stage() renames it into place and points
 * "next" at it, and switchToNext() later turns "next" into "current". The object keeps only the
 * root path; the state is on disk, so stage and switch may happen in different processes.
 */
#include "platform/update/release_folders.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace oblanto {

std::filesystem::path ReleaseFolders::defaultRoot() {
  const char* custom = std::getenv("OBLANTO_INSTALL_ROOT");
  return custom != nullptr && *custom != '\0' ? std::filesystem::path(custom) : std::filesystem::path("/opt/oblanto");
}

// Without a slash and without "." or "..", the text stays a single folder name directly inside the
// releases folder.
bool ReleaseFolders::plainVersion(const std::string& version) {
  if (version.empty() || version == "." || version == ".." || version.size() > 64) return false;
  return std::all_of(version.begin(), version.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '+' || c == '-';
  });
}

std::optional<std::filesystem::path> ReleaseFolders::makePartialFolder() const {
  std::error_code ec;
  std::filesystem::create_directories(releases(), ec);
  // mkdtemp writes the unique suffix over the X's in this string, so it must be a writable buffer.
  std::string name = (releases() / ".partial-XXXXXX").string();
  if (::mkdtemp(name.data()) == nullptr) return std::nullopt;
  // The unpacking makes the folder itself.
  std::filesystem::remove(name, ec);
  return std::filesystem::path(name);
}

// A symbolic link cannot be created over an existing name, so the new one is made beside it and
// renamed over the old one.
std::optional<std::string> ReleaseFolders::replaceLink(const std::string& name,
                                                       const std::filesystem::path& target) const {
  const auto link = root_ / name;
  const auto staged = root_ / ("." + name + ".next");
  std::error_code ec;
  // A staged link left by an interrupted run would make the creation fail.
  std::filesystem::remove(staged, ec);
  std::filesystem::create_symlink(target, staged, ec);
  if (ec) return "could not link " + staged.string() + ": " + ec.message();
  std::filesystem::rename(staged, link, ec);
  if (ec) {
    std::filesystem::remove(staged, ec);
    return "could not replace " + link.string();
  }
  return std::nullopt;
}

std::optional<std::string> ReleaseFolders::stage(const std::filesystem::path& unpacked,
                                                 const std::string& version) const {
  if (!plainVersion(version)) return "the version \"" + version + "\" cannot name a release";
  const auto target = releases() / version;
  std::error_code ec;
  // Without a "current" link, as before the first switch, this sets the error and the comparison
  // below is skipped.
  const auto running = std::filesystem::canonical(root_ / "current", ec);
  if (!ec && std::filesystem::exists(target) && std::filesystem::canonical(target) == running)
    return "release " + version + " is the one running";
  // An older copy of the same version is cleared first, since a rename cannot replace a folder
  // that has contents.
  std::filesystem::remove_all(target, ec);
  std::filesystem::rename(unpacked, target, ec);
  if (ec) return "could not move the release into " + target.string() + ": " + ec.message();
  // The target is relative to the root, so the link does not depend on where the root lies.
  return replaceLink("next", std::filesystem::path("releases") / version);
}

std::optional<std::string> ReleaseFolders::switchToNext() const {
  std::error_code ec;
  const auto next = std::filesystem::read_symlink(root_ / "next", ec);
  if (ec) return "no release waits to be started";
  const auto current = std::filesystem::read_symlink(root_ / "current", ec);
  // "previous" is written first, and if that fails "current" stays untouched. From current 1.4 and
  // next 1.5 the result is previous 1.4, current 1.5 and no "next". Without a "current" there is
  // nothing to remember.
  if (!ec) {
    if (auto failure = replaceLink("previous", current)) return failure;
  }
  // The rename uses up "next", so a second call finds no waiting release.
  std::filesystem::rename(root_ / "next", root_ / "current", ec);
  if (ec) return "could not make the new release current: " + ec.message();
  clearStartAttempts();
  return std::nullopt;
}

void ReleaseFolders::clearStartAttempts() const {
  std::error_code ec;
  // A missing file is no error here, and a failed removal is ignored.
  std::filesystem::remove(root_ / "start-attempts", ec);
}

}  // namespace oblanto
