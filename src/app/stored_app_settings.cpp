/*
 * Answers the app settings interface by reading the matching entry of the settings store at each
 * call. The class code here keeps no copy, so a caller that needs one consistent set of values
 * across several getters must not assume that nothing changes in between.
 */
#include "app/stored_app_settings.h"

#include "core/settings/settings.h"

namespace oblanto {

std::string StoredAppSettings::cursor() const { return settings::cursor.get(); }
bool StoredAppSettings::airserver() const { return settings::airserver.get(); }
bool StoredAppSettings::swipeEnabled() const { return settings::swipeEnabled.get(); }
std::string StoredAppSettings::flingoType() const { return settings::flingoType.get(); }
bool StoredAppSettings::registeredBefore() const { return settings::RegisteredBefore.get(); }
bool StoredAppSettings::displayIsFullscreen() const { return settings::display_0_isFullscreen.get(); }
double StoredAppSettings::displayRotation() const { return settings::display_0_rotation.get(); }
// Width and height may be empty, unlike the rotation and the origin, which always give a number.
// Callers must check before use and not take an empty size for 0.
std::optional<double> StoredAppSettings::displayWidth() const { return settings::display_0_width.get(); }
std::optional<double> StoredAppSettings::displayHeight() const { return settings::display_0_height.get(); }
double StoredAppSettings::displayOriginX() const { return settings::display_0_origin_x.get(); }
double StoredAppSettings::displayOriginY() const { return settings::display_0_origin_y.get(); }
double StoredAppSettings::blur() const { return settings::blur.get(); }
double StoredAppSettings::hueRotate() const { return settings::huerotate.get(); }
double StoredAppSettings::contrast() const { return settings::contrast.get(); }
double StoredAppSettings::saturation() const { return settings::saturation.get(); }
double StoredAppSettings::brightness() const { return settings::brightness.get(); }

}  // namespace oblanto
