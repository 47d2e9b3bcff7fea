/*
 * Folds a list of effect entries into one record of visual settings. The resolver walks the
 * entries once, picks a branch by the kind keyword and fills that kind's field, with a default for
 * whatever the entry leaves out. Opacity that arrives as text goes through its own parser first.
 * Nothing is kept between calls.
 */
#include "playback/model/effects_item.h"

#include <algorithm>
#include <cmath>

#include "base/logging/log.h"
#include "base/number_text.h"

namespace oblanto {

float alphablendingOpacity(const std::optional<std::string>& value) {
  const std::optional<double> number = parseFloat64(value.value_or("1.0"));
  // A NaN would pass through clamp unchanged, and an infinity counts as unreadable rather than as
  // a limit, so negative infinity gives 1, not 0. A finite 1.7 gives 1 and -0.2 gives 0.
  if (!number || !std::isfinite(*number)) return 1.0F;
  return static_cast<float>(std::clamp(*number, 0.0, 1.0));
}

EffectsItem EffectsItem::resolve(const std::vector<EffectType>& effects, double componentWidth, double componentHeight) {
  EffectsItem item;
  auto num = [](const auto& field, double fallback) { return field ? static_cast<double>(*field) : fallback; };
  for (const EffectType& e : effects) {
    const std::string& kind = e.type();
    if (kind == "color") {
      item.background = Fill{e.color.value_or("000000"), num(e.opacity, 1.0)};
    } else if (kind == "border") {
      item.border = Border{e.color.value_or("000000"), num(e.opacity, 1.0), num(e.size, 0)};
    } else if (kind == "borderradius") {
      item.cornerRadius = num(e.radius, 0);
    } else if (kind == "rotate") {
      item.rotation = Rotation{num(e.x, 0), num(e.y, 0), num(e.z, 0)};
    } else if (kind == "alphablending") {
      item.alphablending = alphablendingOpacity(e.value);
    } else if (kind == "initial" || kind == "innershadow") {
      // Both shadow kinds read the same fields and differ only in the target, so one element can
      // carry both.
      ShadowEffect s{e.color.value_or("000000"), num(e.opacity, 1.0), num(e.blur, 0), num(e.offset_x, 0),
                     num(e.offset_y, 0)};
      (kind == "initial" ? item.dropShadow : item.innerShadow) = s;
    } else if (kind == "crop") {
      CropEffect c;
      c.renderWidth = componentWidth;
      c.renderHeight = componentHeight;
      // Without a size the crop spans the component, 400 x 300 for a 400 x 300 component; an
      // explicit 0 stays 0.
      c.cropWidth = num(e.width, componentWidth);
      c.cropHeight = num(e.height, componentHeight);
      c.cropX = num(e.x, 0);
      c.cropY = num(e.y, 0);
      item.cropEffect = c;
    } else if (kind == "mirror") {
      item.mirror = Mirror{e.x_bool.value_or(false), e.y_bool.value_or(false)};
    } else if (kind == "translucent") {
      item.translucent = true;
    } else if (kind == "hero") {
      item.hero = true;
    } else if (kind == "filter") {
      item.blur = num(e.blur, 0);
    } else {
      LOG_WARNING("missing Implementation for effect: {}", kind);
    }
  }
  return item;
}

}  // namespace oblanto
