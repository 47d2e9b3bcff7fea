#pragma once

#include "platform/audio/sound_file_tags.h"

namespace oblanto {

// The tag reader plugin's one entry point (see readSoundFileTags): fills `tags` with those of the
// existing, non-empty file `file`. Only the plugin links the tag library, so a player that shows
// no sound file never loads it.
using ReadSoundTags = void (*)(const char* file, SoundFileTags& tags);
inline constexpr const char* kReadSoundTagsSymbol = "oblantoReadSoundTags";

}  // namespace oblanto
