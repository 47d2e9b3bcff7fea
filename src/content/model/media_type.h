#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/model/media_file_data_type.h"
#include "content/model/media_folders_type.h"

namespace oblanto {

// The media libraries of all content groups: which media file of a group has a given id. Built
// once from the disk and not changed afterwards; a content change builds a new one.
class MediaType {
 public:
  // Reads every group folder of `contentFolder` (in name order): its "media/folder.meta" (else
  // "media/tree.meta") and its ".meta" record files. Never fails: unreadable parts are skipped.
  static MediaType build(const std::filesystem::path& contentFolder);

  // The names of a folder's entries in name order (the file system's own order is arbitrary);
  // none when it cannot be listed.
  static std::optional<std::vector<std::string>> entryNames(const std::filesystem::path& folder);
  // A media record file ("<id>.meta"); none when it is missing, too large or cannot be decoded.
  static std::shared_ptr<MediaFileDataType> readRecord(const std::filesystem::path& file);
  // An id from content names a file of a media folder only when it is a plain file name.
  static bool isPlainFileName(const std::string& name);

  // The first record of the group whose uuid equals `id` (exact), or none.
  std::shared_ptr<MediaFileDataType> getMediaFile(const std::string& id, const std::string& folder) const;

  std::vector<std::shared_ptr<MediaFoldersType>> cgFolder;
  std::map<std::string, std::vector<std::shared_ptr<MediaFileDataType>>> files;

  // A record file is a few hundred bytes; anything this large is not one and is not read.
  static constexpr std::uintmax_t kMaxRecordFileSize = 16 * 1024 * 1024;
};

}  // namespace oblanto
