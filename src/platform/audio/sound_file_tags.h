#pragma once

#include <filesystem>
#include <string>

namespace oblanto {

// What a sound file says about itself: its title tag, its embedded cover picture (encoded bytes)
// and its length. Empty parts when the file has none or cannot be read.
struct SoundFileTags {
  bool readable = false;  // the file is a sound file the tag reader understands
  std::string title;
  std::string artwork;
  double lengthSeconds = 0;
};

// Reads the tags with the tag reader plugin (sound_tag_reader.h), loaded with the first file; never
// throws, never fails: an unreadable file, or no plugin, gives empty tags.
SoundFileTags readSoundFileTags(const std::filesystem::path& file);

}  // namespace oblanto
