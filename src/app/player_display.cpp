#include "app/player_display.h"

#include "base/settings/settings.h"

namespace oblanto {

PlayerDisplay::PlayerDisplay(QObject* parent) : QObject(parent) {}

bool PlayerDisplay::fullscreen() const { return settings::display_0_isFullscreen.get(); }
double PlayerDisplay::width() const { return settings::display_0_width.get().value_or(-1); }
double PlayerDisplay::height() const { return settings::display_0_height.get().value_or(-1); }
double PlayerDisplay::originX() const { return settings::display_0_origin_x.get(); }
double PlayerDisplay::originY() const { return settings::display_0_origin_y.get(); }
double PlayerDisplay::rotation() const { return settings::display_0_rotation.get(); }
double PlayerDisplay::blur() const { return settings::blur.get(); }
double PlayerDisplay::hueRotation() const { return settings::huerotate.get(); }
double PlayerDisplay::contrast() const { return settings::contrast.get(); }
double PlayerDisplay::saturation() const { return settings::saturation.get(); }
double PlayerDisplay::brightness() const { return settings::brightness.get(); }
bool PlayerDisplay::filtered() const {
  return blur() > 0 || hueRotation() != 0 || contrast() != 1 || saturation() != 1 || brightness() != 0;
}

}  // namespace oblanto
