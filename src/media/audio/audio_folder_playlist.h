#pragma once

#include <string>
#include <vector>

namespace oblanto {

class MediaType;

// The sounds of a media-library folder: in the first folder whose id is `folderId` (walking every
// group's folders in order), the file names of its records whose media type is audio, in order.
// Records without data and names that would leave the media folder are skipped.
std::vector<std::string> audioFolderFileNames(const MediaType* library, const std::string& folderId);

}  // namespace oblanto
