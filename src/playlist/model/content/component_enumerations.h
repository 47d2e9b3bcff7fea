#pragma once

// The small enumerations of a component configuration, read from keywords (exact, with case).

#include <cstdint>

#include "playlist/model/reading/keyword.h"

namespace oblanto {

// Where a dynamic component takes its media.
enum class DynamicMediaSource : std::uint8_t { app, url, folder, multi, noSource };
enum class CameraAction : std::uint8_t { all, scancode, takepicture };
enum class SliderDirection : std::uint8_t { vertical, horizontal };
enum class SliderDisplayType : std::uint8_t { percentage, integer, degree, float_, none };
enum class SliderIcon : std::uint8_t { volume, brightness, headset, microphone, none };
enum class PageControllerMode : std::uint8_t { none, dots, menu };

template <>
struct KeywordTable<DynamicMediaSource> {
  static constexpr std::array<std::string_view, 5> keywords{"app", "url", "folder", "multi", "noSource"};
};
template <>
struct KeywordTable<CameraAction> {
  static constexpr std::array<std::string_view, 3> keywords{"all", "scancode", "takepicture"};
};
template <>
struct KeywordTable<SliderDirection> {
  static constexpr std::array<std::string_view, 2> keywords{"vertical", "horizontal"};
};
// The case `float_` has the keyword "float" (a C++ keyword cannot name a case).
template <>
struct KeywordTable<SliderDisplayType> {
  static constexpr std::array<std::string_view, 5> keywords{"percentage", "integer", "degree", "float", "none"};
};
template <>
struct KeywordTable<SliderIcon> {
  static constexpr std::array<std::string_view, 5> keywords{"volume", "brightness", "headset", "microphone", "none"};
};
template <>
struct KeywordTable<PageControllerMode> {
  static constexpr std::array<std::string_view, 3> keywords{"none", "dots", "menu"};
};

}  // namespace oblanto
