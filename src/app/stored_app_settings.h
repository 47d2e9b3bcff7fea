/*
 * Declares an AppSettings implementation with one overriding getter per setting. The class adds no
 * data members, so nothing is cached in it between calls.
 */
#pragma once

#include "app/app_settings.h"

namespace oblanto {

// The settings from the player's settings store.
class StoredAppSettings final : public AppSettings {
 public:
  std::string cursor() const override;
  bool airserver() const override;
  bool swipeEnabled() const override;
  std::string flingoType() const override;
  bool registeredBefore() const override;
  bool displayIsFullscreen() const override;
  double displayRotation() const override;
  // Unlike the origin, width and height can be absent, each independently of the other, so callers
  // must handle nullopt for both.
  std::optional<double> displayWidth() const override;
  std::optional<double> displayHeight() const override;
  double displayOriginX() const override;
  double displayOriginY() const override;
  double blur() const override;
  double hueRotate() const override;
  double contrast() const override;
  double saturation() const override;
  double brightness() const override;
};

}  // namespace oblanto
