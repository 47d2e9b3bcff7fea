#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "content/model/download_list.h"

namespace oblanto {

// The group's two local trees brought into line with the bucket: left-over files deleted, the
// sync tree published into the live tree, emptied folders removed. Plain file-system work.

// Every file below the folder, depth first in the order the file system gives; folders never.
std::vector<std::filesystem::path> getLocalFiles(const std::filesystem::path& folder);

LocalFileInfo readLocalFileInfo(const std::filesystem::path& path);

// Files are removed; folders only when they have no entries at all. Missing paths are skipped.
void deleteFiles(const std::vector<std::filesystem::path>& paths);

// Every item of the sync tree except hidden ones moves to the same relative path in the live
// tree, each file replacing its old copy in one rename, so a played file is either the old or
// the new one, never missing. Emptied folders of both trees are removed afterwards.
struct PublishResult {
  bool enumerated = true;            // false: the sync tree could not be read, nothing moved
  std::vector<std::string> failures;  // items that stayed in the sync tree, with the reason
};
PublishResult moveSyncToLive(const std::filesystem::path& syncRoot, const std::filesystem::path& liveRoot);

// Removes every folder below `folder`, and the folder itself, that is empty once its own empty
// sub-folders are gone. Symbolic links are never followed.
void removeEmptyDirectories(const std::filesystem::path& folder);

// Sets the modification date; false when it cannot be set.
bool setModificationDate(const std::filesystem::path& path, TimePoint when);

// Keeps the ETag of the object a file was fetched from with the file (an extended attribute, which
// a rename keeps), for readLocalFileInfo; false where the file system keeps none.
bool setFetchedETag(const std::filesystem::path& path, const std::string& eTag);

}  // namespace oblanto
