/*
 * Keeps a snapshot of the display settings and tells the views when a fresh read differs from it.
 * The file watcher triggers refresh(), which compares all values at once and replaces the snapshot
 * before emitting, so handlers already read the new values.
 */
#include "app/player_display.h"

#include <cmath>

#include "base/settings/settings.h"
#include "core/settings_file_watcher.h"

namespace oblanto {

PlayerDisplay::PlayerDisplay(QObject* parent) : QObject(parent), values_(read()) {
  // The watcher is a child of this object, so Qt deletes it along with it.
  connect(new SettingsFileWatcher(this), &SettingsFileWatcher::changed, this, &PlayerDisplay::refresh);
}

PlayerDisplay::Values PlayerDisplay::read() {
  return {.fullscreen = settings::display_0_isFullscreen.get(),
          .width = settings::display_0_width.get().value_or(-1),
          .height = settings::display_0_height.get().value_or(-1),
          .originX = settings::display_0_origin_x.get(),
          .originY = settings::display_0_origin_y.get(),
          .rotation = settings::display_0_rotation.get(),
          .blur = settings::blur.get(),
          .hueRotation = settings::huerotate.get(),
          .contrast = settings::contrast.get(),
          .saturation = settings::saturation.get(),
          .brightness = settings::brightness.get()};
}

void PlayerDisplay::refresh() {
  Values now = read();
  if (now == values_) return;
  values_ = now;
  emit changed();
}

double PlayerDisplay::hueTurn() const {
  // The setting is in degrees, any number of turns either way.
  const double degrees = std::fmod(hueRotation(), 360.0);
  // An infinite or NaN setting makes fmod return NaN; it counts as no turn.
  if (!std::isfinite(degrees)) return 0;
  // fmod keeps the sign of its first argument: -90 becomes 270 and gives 0.75, while 450 leaves 90
  // and gives 0.25.
  return (degrees < 0 ? degrees + 360.0 : degrees) / 360.0;
}

bool PlayerDisplay::filtered() const {
  return blur() > 0 || hueRotation() != 0 || contrast() != 1 || saturation() != 1 || brightness() != 0;
}

}  // namespace oblanto
