/*
 * Checks run in a fixed order: the path must be absolute, then outside each refused folder, then
 * listed. The folder rule therefore wins over a listing, and the first check that fails supplies
 * the returned text. Paths are compared both as written and with links followed.
 */
#include "media/application/model/launch_rules.h"

#include <algorithm>

namespace oblanto {
namespace {

namespace fs = std::filesystem;

// The path with its links followed as far as they exist, else as written.
fs::path resolved(const fs::path& path) {
  std::error_code ec;
  fs::path result = fs::weakly_canonical(path, ec);
  return ec ? path.lexically_normal() : result;
}

// With folder /a/b, /a/b/c gives "c" and counts as inside, /a/bc gives "../bc" and does not. The
// folder itself gives "." and counts as inside.
bool inside(const fs::path& path, const fs::path& folder) {
  if (folder.empty()) return false;
  const fs::path relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

std::optional<std::string> launchRefusal(const fs::path& path, const std::vector<fs::path>& refusedFolders,
                                         const std::vector<std::string>& allowed) {
  if (!path.is_absolute()) return "not an absolute path";
  const fs::path written = path.lexically_normal();
  const fs::path real = resolved(path);
  for (const fs::path& folder : refusedFolders) {
    if (!folder.is_absolute()) continue;
    const fs::path folderWritten = folder.lexically_normal();
    const fs::path folderReal = resolved(folder);
    // Both forms are needed: /apps/x may look harmless as written yet link into a refused folder,
    // or the reverse.
    for (const fs::path& candidate : {written, real}) {
      if (inside(candidate, folderWritten) || inside(candidate, folderReal))
        return "inside the folder " + folderWritten.string();
    }
  }
  const bool listed = std::any_of(allowed.begin(), allowed.end(), [&](const std::string& entry) {
    const fs::path p(entry);
    // A relative entry matches nothing.
    return p.is_absolute() && (p.lexically_normal() == written || resolved(p) == real);
  });
  if (!listed) return allowed.empty() ? "allowedApplications lists nothing" : "not in allowedApplications";
  return std::nullopt;
}

}  // namespace oblanto
