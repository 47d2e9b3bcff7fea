#pragma once

// The player's one access to the machine's location. Linux asks no permission: where the
// platform would ask, the updates simply start: at once for a player that was never registered,
// else only while "activateGeolocation" is on (read again at each start of the updates). The
// source is the NMEA plugin when the managed configuration names an "nmea.source" (a serial
// device or a file:// URL), else the system's default source (GeoClue2). Main thread only.

#include <QObject>
#include <QPointer>

#include <optional>
#include <string>

class QGeoPositionInfoSource;

namespace oblanto {

struct LocationFix {
  double latitude = 0;
  double longitude = 0;
};

class HBLocationService final : public QObject {
 public:
  // Made on first use, on the main thread; lives for the rest of the program.
  static HBLocationService& shared();
  HBLocationService();

  // Starts the updates when the rules above allow it and a source exists.
  void startLocationUpdates();
  // The last position the source delivered; none before the first.
  std::optional<LocationFix> lastLocation() const;
  // The town of the last position (the nearest city of the offline geocoder); none without a
  // position or a town.
  std::optional<std::string> getCurrentLocality() const;

  bool updating() const { return updating_; }

 private:
  QPointer<QGeoPositionInfoSource> source_;
  std::optional<LocationFix> last_;
  bool updating_ = false;
};

}  // namespace oblanto
