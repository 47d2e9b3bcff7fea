#include "platform/audio/sound_file_tags.h"

#include "platform/audio/sound_tag_reader.h"
#include "platform/plugins/player_plugins.h"

namespace oblanto {
namespace {

// The plugin's entry, loaded with the first file; null, logged once, when it cannot be.
ReadSoundTags tagReader() {
  static const ReadSoundTags read = [] {
    std::string whyNot;
    return reinterpret_cast<ReadSoundTags>(
        openPlayerPluginEntry("sound tag reader", OBLANTO_SOUND_TAGS_PLUGIN, kReadSoundTagsSymbol, whyNot));
  }();
  return read;
}

}  // namespace

SoundFileTags readSoundFileTags(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec) || std::filesystem::file_size(file, ec) == 0) return {};
  SoundFileTags tags;
  if (const ReadSoundTags read = tagReader()) read(file.c_str(), tags);
  return tags;
}

}  // namespace oblanto
