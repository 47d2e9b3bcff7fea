#pragma once

#include <optional>
#include <string>
#include <vector>

#include "playlist/model/content/effect_type.h"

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

  // Walks the content element's effects in order; a later entry of a kind overrides an earlier
  // one. The component size is the crop default.
  static EffectsItem resolve(const std::vector<EffectType>& effects, double componentWidth,
                             double componentHeight);
};

// The opacity an "alphablending" value gives: the number, clamped to 0 to 1; 1 when the value is
// absent or no number.
float alphablendingOpacity(const std::optional<std::string>& value);

}  // namespace oblanto
