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

}  // namespace oblanto
