#pragma once

#include <QByteArray>

#include <filesystem>
#include <optional>
#include <string>

namespace oblanto {

class MediaType;

// What a sound file says about itself: its title tag, its embedded cover picture (encoded bytes)
// and its length. Empty parts when the file has none or cannot be read.
struct AudioFileTags {
  bool readable = false;  // the file is a sound file the tag reader understands
  std::string title;
  QByteArray artwork;
  double lengthSeconds = 0;
};

// Reads the tags with TagLib; never throws, never fails: an unreadable file gives empty tags.
AudioFileTags readAudioFileTags(const std::filesystem::path& file);

// The name the media library gives the file: in the first folder (walking every group's folders
// in order) whose id is `folderId`, the first file whose record's file name is `fileName`.
std::optional<std::string> libraryOriginalName(const MediaType* library, const std::string& folderId,
                                               const std::string& fileName);

// The title shown for a sound: the file's own title tag, else the library's name, else the file name.
std::string audioTitle(const std::string& fileName, const std::optional<std::string>& libraryName,
                       const AudioFileTags& tags);

// Seconds between the restarts of a looping sound: the component's own play time when it is
// shorter than what is left of the file after the cut beginning.
double audioLoopInterval(std::optional<double> componentDuration, double fileLength, double cutBeginning);

}  // namespace oblanto
