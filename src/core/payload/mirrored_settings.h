#pragma once

// The settings (and the identity values) that the monitoring section mirrors, so that a change
// reaches the server with the next heartbeat. The monitoring handler owns one, and calls
// refresh() on its actor whenever it updates its data; the publishing rule of PayloadProperty
// decides what is written.

#include <optional>
#include <string>

#include "core/payload/payload_property.h"

namespace oblanto {

class PlatformIdentity;

class MirroredSettings {
 public:
  explicit MirroredSettings(PayloadStore& store = PayloadStore::shared());
  MirroredSettings(PayloadStore& store, const PlatformIdentity& platform);

  // Assigns every property again from the settings, the managed configuration and the identity;
  // "infobar" is the info bar as it shows now when the player tells, else its setting.
  void refresh(std::optional<bool> infobarVisible = std::nullopt);

  PayloadProperty<float> audiovolume;               // volumeLevel × 100
  PayloadProperty<double> menu_size;                // menuSize
  PayloadProperty<bool> advancedLogging;
  PayloadProperty<bool> onScreenMenuEnabled;
  PayloadProperty<bool> webservicesApiEnabled;      // webservices_enabled
  PayloadProperty<std::string> onWebsiteError;
  PayloadProperty<bool> swipeEnabled;
  PayloadProperty<bool> infobar;
  PayloadProperty<bool> contentDrivenSchedule;
  PayloadProperty<std::optional<std::string>> hasCommandProxy;
  PayloadProperty<bool> isCommandProxy;
  PayloadProperty<bool> use_live_coordinates;       // activateGeolocation
  PayloadProperty<std::string> playOnStart;         // "last" or "home"
  PayloadProperty<bool> homeKitEnabled;
  PayloadProperty<bool> startWithoutContent;        // the managed configuration, else the setting
  PayloadProperty<bool> airserverEnabled;           // airserver
  PayloadProperty<std::string> serial_number;       // getSerialNumber()
  PayloadProperty<std::string> mdm_host;            // getManagementHost()
  PayloadProperty<std::string> mdm_id;              // getDeviceId(), "" without one

 private:
  const PlatformIdentity& platform_;
};

// What "playOnStart" reports: "last" for exactly "last", "home" for anything else.
std::string reportedPlayOnStart(const std::string& setting);

}  // namespace oblanto
