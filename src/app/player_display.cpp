#include "app/player_display.h"

#include "app/app_settings.h"

namespace oblanto {

PlayerDisplay::PlayerDisplay(const AppSettings& settings, QObject* parent) : QObject(parent), settings_(settings) {}

bool PlayerDisplay::fullscreen() const { return settings_.displayIsFullscreen(); }
double PlayerDisplay::width() const { return settings_.displayWidth().value_or(-1); }
double PlayerDisplay::height() const { return settings_.displayHeight().value_or(-1); }
double PlayerDisplay::originX() const { return settings_.displayOriginX(); }
double PlayerDisplay::originY() const { return settings_.displayOriginY(); }
double PlayerDisplay::rotation() const { return settings_.displayRotation(); }
double PlayerDisplay::blur() const { return settings_.blur(); }
double PlayerDisplay::hueRotation() const { return settings_.hueRotate(); }
double PlayerDisplay::contrast() const { return settings_.contrast(); }
double PlayerDisplay::saturation() const { return settings_.saturation(); }
double PlayerDisplay::brightness() const { return settings_.brightness(); }
bool PlayerDisplay::filtered() const {
  return blur() > 0 || hueRotation() != 0 || contrast() != 1 || saturation() != 1 || brightness() != 0;
}

}  // namespace oblanto
