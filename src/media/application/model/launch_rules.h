#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace oblanto {

// Whether the player may open a program or file that content names. Only what the machine's
// settings list in `allowed` is opened (an empty list opens nothing: a program like an
// interpreter runs whatever code its one argument holds); downloaded files are never run: a path
// inside one of `refusedFolders` (the content, download and temporary folders) is refused, listed
// or not, as it is after its links are followed; a relative path is refused. Answers why not, or
// none when the path may be opened. The path is looked up on disk (links, existence), nothing else.
std::optional<std::string> launchRefusal(const std::filesystem::path& path,
                                         const std::vector<std::filesystem::path>& refusedFolders,
                                         const std::vector<std::string>& allowed);

}  // namespace oblanto
