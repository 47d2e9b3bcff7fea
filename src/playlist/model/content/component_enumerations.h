#pragma once

// The small enumerations of a component configuration, read from keywords (exact, with case).

#include "playlist/model/reading/keyword.h"

namespace oblanto {

// Where a dynamic component takes its media.
enum class DynamicMediaSource { app, url, folder, multi, noSource };
enum class CameraAction { all, scancode, takepicture };
enum class SliderDirection { vertical, horizontal };
enum class SliderDisplayType { percentage, integer, degree, float_, none };
enum class SliderIcon { volume, brightness, headset, microphone, none };
enum class PageControllerMode { none, dots, menu };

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
