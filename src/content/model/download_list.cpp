#include "content/model/download_list.h"

#include <unordered_set>

#include "content/model/object_key_path.h"

namespace oblanto {

bool fileNeedsDownload(const LocalFileInfo& info, const S3Object& object) {
  if (!info.exists) return true;
  if (!info.modified || !object.lastModified || *info.modified != *object.lastModified) return true;
  if (!info.size || !object.size || *info.size != *object.size) return true;
  return info.eTag && object.eTag && *info.eTag != *object.eTag;
}

DownloadPlan createDownloadPlan(const DownloadPlanInput& input, const LocalFileInfoReader& stat) {
  DownloadPlan plan;
  std::unordered_set<std::string> kept;
  for (const auto& object : input.listing) {
    if (!object.key) continue;
    // The group folder's own marker (consoles make one per folder) names nothing below it.
    if (*object.key == input.folder) continue;
    auto path = objectKeyPath(*object.key, input.folder);
    if (!path) {
      plan.refusedKeys.push_back(*object.key);
      continue;
    }
    auto syncPath = input.syncRoot / path->relative;
    auto livePath = input.liveRoot / path->relative;
    // A listed object keeps its local copies, even when it lacks what a comparison needs.
    kept.insert(syncPath.string());
    kept.insert(livePath.string());
    if (!object.size || !object.lastModified) continue;
    plan.groupBytes += *object.size;

    // A folder marker has nothing to fetch: folders come with the files in them.
    if (path->isFolder) continue;
    bool fetch;
    if (input.force && object.key->size() >= 3 && object.key->compare(object.key->size() - 3, 3, "xml") == 0) {
      fetch = true;
    } else if (auto inSync = stat(syncPath); inSync.exists) {
      fetch = fileNeedsDownload(inSync, object);
    } else if (auto inLive = stat(livePath); inLive.exists) {
      fetch = fileNeedsDownload(inLive, object);
    } else {
      fetch = true;
    }
    if (fetch) {
      plan.toFetch.push_back({object, path->relative, path->isFolder});
      plan.fetchBytes += *object.size;
    }
  }
  for (const auto& file : input.localFiles)
    if (!kept.count(file.string())) plan.toDelete.push_back(file);
  return plan;
}

}  // namespace oblanto
