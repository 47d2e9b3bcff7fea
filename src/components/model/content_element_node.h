#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "playlist/model/content/content_type.h"
#include "playlist/model/content/effect_type.h"
#include <vector>

namespace oblanto {

// What a slide node of the loaded tree offers the components beside the walk's view (PlayNode):
// the full content records, the media folder and the program's design resolution. The tree's
// PlayNode adapter implements it; the factory asks for it by dynamic_cast.
class ContentElementSource {
 public:
  virtual ~ContentElementSource() = default;
  virtual std::shared_ptr<ContentType> contentElement(std::string_view id) const = 0;
  // The folder the slide's media files live in.
  virtual std::optional<std::filesystem::path> mediaFolder() const = 0;
  // The resolution of the program the slide belongs to (1920 x 1080 when it sets none).
  virtual double designWidth() const { return 1920; }
  virtual double designHeight() const { return 1080; }
  // The slide's own effects (its background).
  virtual std::vector<EffectType> slideEffects() const { return {}; }
};

}  // namespace oblanto
