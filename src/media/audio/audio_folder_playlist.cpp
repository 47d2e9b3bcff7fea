/*
 * Collects the playable file names of one library folder, keeping the library's order; shuffling
 * and joining with the media folder are left to the caller. Null groups, folders and records are
 * passed over.
 */
#include "media/audio/audio_folder_playlist.h"

#include "base/logging/log.h"
#include "components/model/media_file_name.h"
#include "content/model/media_file_type.h"
#include "content/model/media_folder_type.h"
#include "content/model/media_folders_type.h"
#include "content/model/media_type.h"

namespace oblanto {

std::vector<std::string> audioFolderFileNames(const MediaType* library, const std::string& folderId) {
  std::vector<std::string> names;
  if (library == nullptr) return names;
  for (const auto& group : library->cgFolder) {
    if (!group) continue;
    for (const auto& folder : group->folder) {
      if (!folder || folder->id != folderId) continue;
      // Only the first folder with the id is played.
      for (const auto& f : folder->file) {
        if (!f || !f->fileData || f->fileData->mediatype != MediaTypeEnum::AUDIO) continue;
        // The caller appends the name to the media folder's path, so a name that is not plain
        // could point elsewhere. It is logged and skipped, and the other files still play.
        if (!isPlainMediaName(f->fileData->filename)) {
          LOG_WARNING("Audio folder {}: file name {} leaves its folder; not played", folderId, f->fileData->filename);
          continue;
        }
        names.push_back(f->fileData->filename);
      }
      // Returns even when no name was kept, so a later folder with the same id is not used
      // instead.
      return names;
    }
  }
  return names;
}

}  // namespace oblanto
