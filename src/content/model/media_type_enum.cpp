/*
 * Maps media kinds to their record texts and back by searching one shared table, so both
 * directions agree.
 */
#include "content/model/media_type_enum.h"

#include <array>
#include <utility>

namespace oblanto {
namespace {

// The texts are not all the enumerator names: PDF is written "document". A new kind needs a row
// here, or toString() gives "none" for it.
constexpr std::array<std::pair<MediaTypeEnum, std::string_view>, 5> kNames{{
    {MediaTypeEnum::IMAGE, "image"},
    {MediaTypeEnum::VIDEO, "video"},
    {MediaTypeEnum::AUDIO, "audio"},
    {MediaTypeEnum::PDF, "document"},
    {MediaTypeEnum::NONE, "none"},
}};

}  // namespace

std::optional<MediaTypeEnum> mediaTypeFromString(std::string_view text) {
  for (const auto& [type, name] : kNames) {
    if (name == text) return type;
  }
  return std::nullopt;
}

std::string_view toString(MediaTypeEnum type) {
  for (const auto& [candidate, name] : kNames) {
    if (candidate == type) return name;
  }
  return "none";
}

}  // namespace oblanto
