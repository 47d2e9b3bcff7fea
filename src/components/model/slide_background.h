#pragma once

#include <optional>
#include <string>
#include <vector>

#include "components/model/color_from_hex.h"
#include "playlist/model/content/effect_type.h"

namespace oblanto {

// What shows behind a slide's components, from the first effect of the slide that is "none",
// "color", "image" or "herocomponent"; without such an effect, the slide's hero picture.
struct SlideBackgroundChoice {
  enum class Kind { none, color, picture, hero } kind = Kind::none;
  HexColor color;
  std::optional<std::string> mediaFile;  // the picture effect's file, when it names one
  std::optional<EffectType::ImageStyle> style;
};

SlideBackgroundChoice chooseSlideBackground(const std::vector<EffectType>& effects);

}  // namespace oblanto
