#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "playlist/model/group_type.h"

namespace oblanto {

// The playlist tree of one content group: "index.xml" directly in groupsFolder/name, with every
// import below it. No tree, and no log line, when the file is absent or `name` is not a plain
// folder name; no tree and the error line "error parsing xml: <file>: <description>" (with the
// line and column of a syntax error) when it cannot be read or does not decode. When the tree
// cannot be built, the cloud report "failed to parse playlist <name> error: <description>"
// (alert) and no tree.
std::shared_ptr<GroupType> loadContentgroup(const std::string& name, const std::filesystem::path& groupsFolder);

}  // namespace oblanto
