/*
 * Picks the geocoder once per process: the plugin's when its entry point opens, otherwise one that
 * answers none. The function static makes the first call do the loading, even when threads race
 * for it, and keeps the outcome, so a failed load is not tried again.
 */
#include "platform/geocoder/offline_geocoder.h"

#include "platform/plugins/player_plugins.h"

namespace oblanto {
namespace {

// What a player without the plugin answers: no place and no town.
class NoGeocoder final : public Geocoder {
 public:
  std::optional<GeoPlace> geocode(const std::string&) override { return std::nullopt; }
  std::optional<std::string> reverseGeocode(double, double) override { return std::nullopt; }
};

Geocoder* loadGeocoder() {
  std::string whyNot;
  const auto open = reinterpret_cast<OpenGeocoder>(
      openPlayerPluginEntry("geocoder", OBLANTO_GEOCODER_PLUGIN, kOpenGeocoderSymbol, whyNot));
  if (open != nullptr) return open();
  static NoGeocoder none;
  return &none;
}

}  // namespace

Geocoder& offlineGeocoder() {
  static Geocoder* const geocoder = loadGeocoder();
  return *geocoder;
}

}  // namespace oblanto
