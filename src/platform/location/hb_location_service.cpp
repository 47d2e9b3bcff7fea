/*
 * Keeps the latest position from Qt's positioning source so that callers can read it without
 * waiting. The constructor already tries to start the updates, and startLocationUpdates() can be
 * called again when that first try was not allowed or found no source. Each valid position
 * replaces last_; lastLocation() reads it, and getCurrentLocality() hands that result to the
 * offline geocoder.
 */
#include "platform/location/hb_location_service.h"

#include <QGeoPositionInfoSource>
#include <QVariantMap>

#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "platform/geocoder/offline_geocoder.h"

namespace oblanto {
namespace {

QString errorText(QGeoPositionInfoSource::Error error) {
  switch (error) {
    case QGeoPositionInfoSource::AccessError: return "the position source refused access";
    case QGeoPositionInfoSource::ClosedError: return "the position source was closed";
    case QGeoPositionInfoSource::UpdateTimeoutError: return "no position within the time asked";
    case QGeoPositionInfoSource::UnknownSourceError: return "the position source failed";
    case QGeoPositionInfoSource::NoError: break;
  }
  return "no error";
}

QGeoPositionInfoSource* makeSource(QObject* parent) {
  // A configured NMEA source is binding: when it cannot be opened the result is null, and the
  // system's default source is not tried in its place.
  if (auto nmea = settings::managedConfiguration.text("nmea.source"); nmea && !nmea->empty()) {
    QVariantMap parameters{{"nmea.source", QString::fromStdString(*nmea)}};
    if (auto* source = QGeoPositionInfoSource::createSource("nmea", parameters, parent)) return source;
    LOG_WARNING("the NMEA position source {} could not be opened", *nmea);
    return nullptr;
  }
  return QGeoPositionInfoSource::createDefaultSource(parent);
}

}  // namespace

HBLocationService& HBLocationService::shared() {
  static auto* service = new HBLocationService();
  return *service;
}

HBLocationService::HBLocationService() { startLocationUpdates(); }

void HBLocationService::startLocationUpdates() {
  if (updating_) return;
  const bool registered = settings::playerisRegistered.get() || settings::RegisteredBefore.get();
  // Returning here leaves updating_ false, so a call made after the setting is switched on can
  // still start the updates.
  if (registered && !settings::activateGeolocation.get()) return;
  if (!source_) {
    source_ = makeSource(this);
    if (!source_) {
      LOG_INFO("no position source on this machine");
      return;
    }
    connect(source_, &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo& info) {
      // An invalid report is dropped, so the previous fix stays in force.
      if (!info.isValid()) return;
      last_ = LocationFix{info.coordinate().latitude(), info.coordinate().longitude()};
    });
    connect(source_, &QGeoPositionInfoSource::errorOccurred, this, [](QGeoPositionInfoSource::Error error) {
      DDLogCloud("Location Error " + errorText(error).toStdString(), LogLevel::notice);
    });
  }
  source_->startUpdates();
  updating_ = true;
}

std::optional<LocationFix> HBLocationService::lastLocation() const {
  if (last_) return last_;
  if (source_) {
    // Covers the time before the first positionUpdated signal; the position is returned but not
    // stored in last_.
    const QGeoPositionInfo known = source_->lastKnownPosition();
    if (known.isValid()) return LocationFix{known.coordinate().latitude(), known.coordinate().longitude()};
  }
  return std::nullopt;
}

std::optional<std::string> HBLocationService::getCurrentLocality() const {
  const auto location = lastLocation();
  if (!location) return std::nullopt;
  return offlineGeocoder().reverseGeocode(location->latitude, location->longitude);
}

}  // namespace oblanto
