#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace oblanto {

// Whether only root can change the file: it and every folder on its way (links resolved as the
// system resolves them) belong to root and none is writable by its group or by others, but for a
// folder with the sticky bit (/tmp), where nobody replaces an entry of another's.
bool changeableByRootAlone(const std::filesystem::path& file);

// `name` in the first of `folders` where it is a file that only root can change; none without.
std::optional<std::filesystem::path> firstFileOfRoot(const std::vector<std::filesystem::path>& folders,
                                                     const std::string& name);

}  // namespace oblanto
