#pragma once

#include <optional>
#include <string>

#include "platform/audio/sound_file_tags.h"

namespace oblanto {

class MediaType;

// The name the media library gives the file: in the first folder (walking every group's folders
// in order) whose id is `folderId`, the first file whose record's file name is `fileName`.
std::optional<std::string> libraryOriginalName(const MediaType* library, const std::string& folderId,
                                               const std::string& fileName);

// The title shown for a sound: the file's own title tag, else the library's name, else the file name.
std::string audioTitle(const std::string& fileName, const std::optional<std::string>& libraryName,
                       const SoundFileTags& tags);

// Seconds between the restarts of a looping sound: the component's own play time when it is
// shorter than what is left of the file after the cut beginning.
double audioLoopInterval(std::optional<double> componentDuration, double fileLength, double cutBeginning);

}  // namespace oblanto
