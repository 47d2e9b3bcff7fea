#pragma once

#include "platform/geocoder/geocoder.h"

namespace oblanto {

// The offline geocoder of the geocoder plugin (geonames_plugin/), loaded with the first use: only
// the plugin links the city database and the GLib and GIO libraries it brings. Without the plugin
// (logged once) it answers none to everything.
Geocoder& offlineGeocoder();

// The plugin's one entry point: its geocoder, for the life of the program.
using OpenGeocoder = Geocoder* (*)();
inline constexpr const char* kOpenGeocoderSymbol = "oblantoOpenGeocoder";

}  // namespace oblanto
