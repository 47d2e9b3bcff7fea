/*
 * Answers place lookups from libgeonames: a text goes through the library's own query and its
 * first hit becomes the place, while a position is compared with an in-memory copy of the city
 * list. The first reverse lookup that gets finite coordinates fills that copy, and later ones
 * reuse it. One mutex covers both lookups, so callers on different threads take turns. The
 * exported C function hands the one shared instance to the program that loads the plugin.
 */
#include "platform/geocoder/geonames_plugin/geonames_geocoder.h"

#include <geonames.h>

#include <cmath>
#include <limits>

namespace oblanto {
namespace {

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

// The haversine of the angle between two positions: it grows with the distance.
double separation(double lat1, double lon1, double lat2, double lon2) {
  const double dLat = (lat2 - lat1) * kRadiansPerDegree;
  // Crossing the date line needs no wrapping: from 179 to -179 the difference is -358 degrees, and
  // the squared sine of its half, -179, equals that of 1 degree, half the true gap of 2.
  const double dLon = (lon2 - lon1) * kRadiansPerDegree;
  const double a = std::sin(dLat / 2) * std::sin(dLat / 2) + std::cos(lat1 * kRadiansPerDegree) *
                                                                 std::cos(lat2 * kRadiansPerDegree) *
                                                                 std::sin(dLon / 2) * std::sin(dLon / 2);
  // The root and arcsine that would make this a distance keep the order, so comparing needs
  // neither.
  return a;
}

}  // namespace

GeonamesGeocoder& GeonamesGeocoder::shared() {
  static GeonamesGeocoder geocoder;
  return geocoder;
}

std::optional<GeoPlace> GeonamesGeocoder::geocode(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::lock_guard lock(mutex_);
  guint count = 0;
  GError* error = nullptr;
  gint* found = geonames_query_cities_sync(text.c_str(), GEONAMES_QUERY_DEFAULT, &count, nullptr, &error);
  if (error != nullptr) g_error_free(error);
  std::optional<GeoPlace> place;
  if (found != nullptr && count > 0) {
    if (GeonamesCity* city = geonames_get_city(found[0])) {
      place = GeoPlace{geonames_city_get_latitude(city), geonames_city_get_longitude(city), std::nullopt};
      if (const gchar* name = geonames_city_get_name(city); name != nullptr && *name != '\0') place->locality = name;
      geonames_city_free(city);
    }
  }
  // g_free accepts null, so a query without a result needs no branch of its own.
  g_free(found);
  return place;
}

void GeonamesGeocoder::loadCities() {
  if (loaded_) return;
  // Set before reading, so even an empty database is read only once.
  loaded_ = true;
  const gint n = geonames_get_n_cities();
  cities_.reserve(n > 0 ? static_cast<std::size_t>(n) : 0);
  for (gint i = 0; i < n; ++i) {
    GeonamesCity* city = geonames_get_city(i);
    if (city == nullptr) continue;
    const gchar* name = geonames_city_get_name(city);
    cities_.push_back({geonames_city_get_latitude(city), geonames_city_get_longitude(city), name ? name : ""});
    geonames_city_free(city);
  }
}

std::optional<std::string> GeonamesGeocoder::reverseGeocode(double latitude, double longitude) {
  if (!std::isfinite(latitude) || !std::isfinite(longitude)) return std::nullopt;
  std::lock_guard lock(mutex_);
  loadCities();
  const City* nearest = nullptr;
  double best = std::numeric_limits<double>::infinity();
  for (const City& c : cities_) {
    const double d = separation(latitude, longitude, c.latitude, c.longitude);
    // Of two equally near cities the earlier one stays; a nameless city gives way to a named one
    // farther off.
    if (d < best && !c.name.empty()) {
      best = d;
      nearest = &c;
    }
  }
  if (nearest == nullptr) return std::nullopt;
  return nearest->name;
}

}  // namespace oblanto

extern "C" __attribute__((visibility("default"))) oblanto::Geocoder* oblantoOpenGeocoder() {
  return &oblanto::GeonamesGeocoder::shared();
}
