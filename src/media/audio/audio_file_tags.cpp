/*
 * Looks up a file's name in the media library, picks the title to show from the names at hand, and
 * works out the restart interval of a looping sound. The functions keep no state; the name found
 * by the lookup can be passed on as the title's second choice.
 */
#include "media/audio/audio_file_tags.h"

#include <algorithm>
#include <limits>

#include "content/model/media_file_data_type.h"
#include "content/model/media_file_type.h"
#include "content/model/media_folder_type.h"
#include "content/model/media_folders_type.h"
#include "content/model/media_type.h"

namespace oblanto {

std::optional<std::string> libraryOriginalName(const MediaType* library, const std::string& folderId,
                                               const std::string& fileName) {
  if (library == nullptr) return std::nullopt;
  for (const auto& group : library->cgFolder) {
    if (!group) continue;
    for (const auto& folder : group->folder) {
      if (!folder || folder->id != folderId) continue;
      // Only the first folder with the id is searched.
      for (const auto& f : folder->file) {
        if (f && f->fileData && f->fileData->filename == fileName) return f->fileData->originalname;
      }
      // A matching folder without the file ends the search, even if a later folder has the same
      // id.
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::string audioTitle(const std::string& fileName, const std::optional<std::string>& libraryName,
                       const SoundFileTags& tags) {
  if (!tags.title.empty()) return tags.title;
  if (libraryName) return *libraryName;
  return fileName;
}

double audioLoopInterval(std::optional<double> componentDuration, double fileLength, double cutBeginning) {
  // For a 10 s file cut by 3 s, 7 s are left: a duration of 5 gives 5, while 20 or none gives 7. A
  // cut beyond the file's end gives 0.
  const double rest = std::max(0.0, fileLength - cutBeginning);
  return std::min(componentDuration.value_or(std::numeric_limits<double>::infinity()), rest);
}

}  // namespace oblanto
