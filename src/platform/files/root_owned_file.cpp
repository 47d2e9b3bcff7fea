/*
 * Judges by owner and mode bits, from the file up to the root folder, and picks the first file in
 * a list of folders that passes.
 */
#include "platform/files/root_owned_file.h"

#include <sys/stat.h>

namespace oblanto {

bool changeableByRootAlone(const std::filesystem::path& file) {
  std::error_code ec;
  const auto real = std::filesystem::canonical(file, ec);
  if (ec) return false;
  struct stat info {};
  if (::stat(real.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != 0 ||
      (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return false;
  for (auto folder = real.parent_path();; folder = folder.parent_path()) {
    if (::stat(folder.c_str(), &info) != 0 || info.st_uid != 0) return false;
    // A sticky folder such as /tmp (mode 1777) passes: others may add entries there, but not
    // rename or delete the root-owned one just checked.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0) return false;
    if (folder == folder.root_path()) return true;
  }
}

std::optional<std::filesystem::path> firstFileOfRoot(const std::vector<std::filesystem::path>& folders,
                                                     const std::string& name) {
  for (const auto& folder : folders)
    if (changeableByRootAlone(folder / name)) return folder / name;
  return std::nullopt;
}

}  // namespace oblanto
