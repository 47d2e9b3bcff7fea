#pragma once

#include <mutex>
#include <vector>

#include "platform/geocoder/offline_geocoder.h"

namespace oblanto {

// The cities of libgeonames' database (those of 15 000 people and more, names in English): a
// place text is looked up by the library's own query (the first, most fitting match), and a
// position gets the nearest city by great-circle distance.
class GeonamesGeocoder final : public Geocoder {
 public:
  std::optional<GeoPlace> geocode(const std::string& text) override;
  std::optional<std::string> reverseGeocode(double latitude, double longitude) override;

  static GeonamesGeocoder& shared();

 private:
  struct City {
    double latitude, longitude;
    std::string name;
  };
  void loadCities();

  std::mutex mutex_;
  std::vector<City> cities_;
  bool loaded_ = false;
};

}  // namespace oblanto
