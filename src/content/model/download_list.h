#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/model/clock.h"
#include "content/model/s3_object.h"

namespace oblanto {

// What the file system says about a local path.
struct LocalFileInfo {
  bool exists = false;
  bool isFolder = false;
  std::optional<TimePoint> modified;
  std::optional<std::int64_t> size;
  // The ETag of the object the file was fetched from, where the file system kept it.
  std::optional<std::string> eTag;
};
using LocalFileInfoReader = std::function<LocalFileInfo(const std::filesystem::path&)>;

// One object of the listing to fetch, with where it goes below the group folder.
struct PlannedObject {
  S3Object object;
  std::filesystem::path relative;
  bool isFolder = false;
};

// The decisions of one cycle: what to fetch, which local files are left over, and the byte
// totals of the whole group and of what is fetched.
struct DownloadPlan {
  std::vector<PlannedObject> toFetch;
  std::vector<std::filesystem::path> toDelete;
  std::int64_t groupBytes = 0;
  std::int64_t fetchBytes = 0;
  std::vector<std::string> refusedKeys;  // keys that would leave the group folder
};

struct DownloadPlanInput {
  std::vector<S3Object> listing;
  std::vector<std::filesystem::path> localFiles;  // below the sync tree, then below the live tree
  std::filesystem::path syncRoot;
  std::filesystem::path liveRoot;
  std::string folder;  // the key prefix, ending in "/"
  bool force = false;
};

// A local copy is current when its modification date and size equal the object's, and its ETag
// too where the copy has kept one: a listing's dates have whole seconds, so an object replaced
// within the second it was fetched in, by one of the same size, differs in its ETag alone.
bool fileNeedsDownload(const LocalFileInfo& info, const S3Object& object);

DownloadPlan createDownloadPlan(const DownloadPlanInput& input, const LocalFileInfoReader& stat);

}  // namespace oblanto
