/*
 * Picks a slide's background by walking its effects in order and stopping at the first one that
 * decides; effects of other types are passed over.
 */
#include "components/model/slide_background.h"

namespace oblanto {

SlideBackgroundChoice chooseSlideBackground(const std::vector<EffectType>& effects) {
  SlideBackgroundChoice out;
  for (const auto& e : effects) {
    const std::string& type = e.type();
    if (type == "none") return out;
    if (type == "color") {
      // An effect without a colour still ends the search, leaving kind none: neither a later
      // picture effect nor the hero picture takes its place.
      if (e.color) {
        out.kind = SlideBackgroundChoice::Kind::color;
        out.color = colorFromHex(*e.color);
      }
      return out;
    }
    if (type == "image" || type == "herocomponent") {
      out.kind = SlideBackgroundChoice::Kind::picture;
      out.mediaFile = e.media_file;
      out.style = e.style;
      return out;
    }
  }
  out.kind = SlideBackgroundChoice::Kind::hero;
  return out;
}

}  // namespace oblanto
