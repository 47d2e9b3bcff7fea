/*
 * Turns object keys into relative paths that stay below a group's folder, and checks folder names
 * by similar rules. A key is refused as a whole rather than repaired.
 */
#include "content/model/object_key_path.h"

namespace oblanto {

std::optional<ObjectKeyPath> objectKeyPath(const std::string& key, const std::string& folder) {
  // A key equal to the prefix is refused as well, since nothing would remain to name.
  if (key.size() <= folder.size() || key.compare(0, folder.size(), folder) != 0) return std::nullopt;
  std::string rest = key.substr(folder.size());
  ObjectKeyPath out;
  if (rest.back() == '/') {
    out.isFolder = true;
    rest.pop_back();
  }
  if (rest.empty() || rest.front() == '/' || rest.find('\0') != std::string::npos) return std::nullopt;
  std::size_t start = 0;
  // With prefix "g/", key "g/a/b/" gives a/b and isFolder. The test is <= so that an empty last
  // part is still seen: "g/a//" leaves "a/", whose second part is empty, and is refused.
  while (start <= rest.size()) {
    auto end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    std::string part = rest.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    out.relative /= part;
    start = end + 1;
  }
  return out;
}

bool isSafeFolderName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace oblanto
