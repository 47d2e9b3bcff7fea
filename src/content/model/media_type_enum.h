#pragma once

#include <optional>
#include <string_view>

namespace oblanto {

// The kind of a media file, as written in its record ("image", "video", "audio", "document", "none").
enum class MediaTypeEnum { IMAGE, VIDEO, AUDIO, PDF, NONE };

// Exact, case-sensitive; any other text is no case.
std::optional<MediaTypeEnum> mediaTypeFromString(std::string_view text);
std::string_view toString(MediaTypeEnum type);

}  // namespace oblanto
