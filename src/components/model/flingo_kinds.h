#pragma once

// The closed word sets of the hand-over between players: the kinds of handed-over content, the
// kinds of player a peer announces, the regions around a screen and the backdrops behind
// received content. Each converts from its exact word only; any other text is no value.

#include <optional>
#include <string_view>

#include "playlist/model/reading/keyword.h"

namespace oblanto {

enum class FlingoType { website, image, video, document, camera, line };
enum class PlayerType { tvOs, macOs, iOs, none };
enum class ScreenRegion { Top, TopLeft, TopRight, Bottom, Left, Right };
enum class FlingoBackgrounds { blur, white, black };

template <>
struct KeywordTable<FlingoType> {
  static constexpr std::array<std::string_view, 6> keywords{"website", "image", "video", "document", "camera", "line"};
};
template <>
struct KeywordTable<PlayerType> {
  static constexpr std::array<std::string_view, 4> keywords{"tvos_player", "macos_player", "ios_player", ""};
};
template <>
struct KeywordTable<ScreenRegion> {
  static constexpr std::array<std::string_view, 6> keywords{"top", "topleft", "topright", "bottom", "left", "right"};
};
template <>
struct KeywordTable<FlingoBackgrounds> {
  static constexpr std::array<std::string_view, 3> keywords{"blur", "white", "black"};
};

// The word peers send and announce.
template <KeywordEnum E>
requires(std::is_same_v<E, FlingoType> || std::is_same_v<E, PlayerType> || std::is_same_v<E, ScreenRegion> ||
         std::is_same_v<E, FlingoBackgrounds>) std::string_view rawValue(E value) {
  return keywordOf(value);
}

// "Top", "TopLeft", ... as the log names a region.
std::string_view caseName(ScreenRegion region);

}  // namespace oblanto
