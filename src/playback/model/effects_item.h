#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/logging/log.h"

namespace oblanto {

struct CropEffect {
  double renderWidth = 0;
  double renderHeight = 0;
  double cropWidth = 0;
  double cropHeight = 0;
  double cropX = 0;
  double cropY = 0;
  bool operator==(const CropEffect&) const = default;
};

struct ShadowEffect {
  std::string color = "000000";
  double opacity = 1.0;
  double blur = 0;
  double offsetX = 0;
  double offsetY = 0;
  bool operator==(const ShadowEffect&) const = default;
};

// The visual settings of a component, from its content element's effect list.
struct EffectsItem {
  struct Fill {
    std::string color = "000000";
    double opacity = 1.0;
    bool operator==(const Fill&) const = default;
  };
  struct Border {
    std::string color = "000000";
    double opacity = 1.0;
    double size = 0;
    bool operator==(const Border&) const = default;
  };
  struct Rotation {
    double x = 0, y = 0, z = 0;
    bool operator==(const Rotation&) const = default;
  };
  struct Mirror {
    bool x = false, y = false;
    bool operator==(const Mirror&) const = default;
  };

  std::optional<Fill> background;
  std::optional<Border> border;
  std::optional<double> cornerRadius;
  std::optional<Rotation> rotation;
  std::optional<float> alphablending;  // the opacity, 0 to 1
  std::optional<ShadowEffect> dropShadow;
  std::optional<ShadowEffect> innerShadow;
  std::optional<CropEffect> cropEffect;
  std::optional<Mirror> mirror;
  bool translucent = false;
  bool hero = false;  // the parent group's hero image behind the component
  std::optional<double> blur;

  // Walks the effects in order; a later entry of a kind overrides an earlier one. `Effect` is the
  // playlist's effect record (fields type, value, color, opacity, size, radius, x, y, z, x_bool,
  // y_bool, blur, offset_x, offset_y, width, height). The component size is the crop default.
  template <class Effect>
  static EffectsItem resolve(const std::vector<Effect>& effects, double componentWidth, double componentHeight);
};

namespace effects_detail {
std::optional<float> parseAlpha(const std::optional<std::string>& value);
}

template <class Effect>
EffectsItem EffectsItem::resolve(const std::vector<Effect>& effects, double componentWidth, double componentHeight) {
  EffectsItem item;
  auto num = [](const auto& field, double fallback) { return field ? static_cast<double>(*field) : fallback; };
  for (const Effect& e : effects) {
    const std::string& kind = e.type;
    if (kind == "color") {
      item.background = Fill{e.color.value_or("000000"), num(e.opacity, 1.0)};
    } else if (kind == "border") {
      item.border = Border{e.color.value_or("000000"), num(e.opacity, 1.0), num(e.size, 0)};
    } else if (kind == "borderradius") {
      item.cornerRadius = num(e.radius, 0);
    } else if (kind == "rotate") {
      item.rotation = Rotation{num(e.x, 0), num(e.y, 0), num(e.z, 0)};
    } else if (kind == "alphablending") {
      item.alphablending = effects_detail::parseAlpha(e.value);
    } else if (kind == "initial" || kind == "innershadow") {
      ShadowEffect s{e.color.value_or("000000"), num(e.opacity, 1.0), num(e.blur, 0), num(e.offset_x, 0),
                     num(e.offset_y, 0)};
      (kind == "initial" ? item.dropShadow : item.innerShadow) = s;
    } else if (kind == "crop") {
      CropEffect c;
      c.renderWidth = componentWidth;
      c.renderHeight = componentHeight;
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
