#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace oblanto {

// The path below the group's folder that an object key names: the key without its leading
// `folder` prefix. None when the key does not start with the prefix or could leave the folder
// ("." or ".." components, empty components, a leading "/", NUL). A key ending in "/" names a
// folder; `isFolder` says so.
struct ObjectKeyPath {
  std::filesystem::path relative;
  bool isFolder = false;
};
std::optional<ObjectKeyPath> objectKeyPath(const std::string& key, const std::string& folder);

// A content-group id used as one folder name: not empty, not "." or "..", no "/" and no NUL.
bool isSafeFolderName(const std::string& name);

}  // namespace oblanto
