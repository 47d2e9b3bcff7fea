#pragma once

#include <optional>
#include <string>

namespace oblanto {

struct GeoPlace {
  double latitude = 0;
  double longitude = 0;
  std::optional<std::string> locality;  // the town's name
};

// Turns a place text into a position and a position into the name of its town. Any thread.
class Geocoder {
 public:
  virtual ~Geocoder() = default;
  // The best match of the text; none when nothing matches.
  virtual std::optional<GeoPlace> geocode(const std::string& text) = 0;
  // The town nearest to the position; none when there is none.
  virtual std::optional<std::string> reverseGeocode(double latitude, double longitude) = 0;
};

}  // namespace oblanto
