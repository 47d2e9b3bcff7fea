/*
 * Copies settings, managed configuration and identity values into properties that write themselves
 * to the payload store. Construction only sets starting values; each refresh() then assigns all of
 * them, and every assignment decides on its own whether to write. With delta mode off a refresh
 * therefore writes the full set, with it on only the differences from the previous values.
 */
#include "core/payload/mirrored_settings.h"

#include "base/settings/settings.h"
#include "core/identity/management_identity.h"
#include "core/identity/serial_number.h"
#include "platform/identity/platform_identity.h"

namespace oblanto {

// Exact match, case included: "Last" or an empty setting reports "home".
std::string reportedPlayOnStart(const std::string& setting) { return setting == "last" ? "last" : "home"; }

// The identity is held by reference, so one passed to the other constructor must outlive this
// object.
MirroredSettings::MirroredSettings(PayloadStore& store) : MirroredSettings(store, PlatformIdentity::system()) {}

// First values are not published; the volume, the menu size and the start flag are mirrored
// only from the first refresh on.
MirroredSettings::MirroredSettings(PayloadStore& store, const PlatformIdentity& platform)
    : audiovolume("audiovolume", 0.0f, store),
      menu_size("menu_size", 1.0, store),
      advancedLogging("advancedLogging", settings::advancedLogging.get(), store),
      onScreenMenuEnabled("onScreenMenuEnabled", settings::onScreenMenuEnabled.get(), store),
      webservicesApiEnabled("webservicesApiEnabled", settings::webservices_enabled.get(), store),
      onWebsiteError("onWebsiteError", settings::onWebsiteError.get(), store),
      swipeEnabled("swipeEnabled", settings::swipeEnabled.get(), store),
      infobar("infobar", settings::infobar.get(), store),
      contentDrivenSchedule("contentDrivenSchedule", settings::contentDrivenSchedule.get(), store),
      hasCommandProxy("hasCommandProxy", settings::hasCommandProxy.get(), store),
      isCommandProxy("isCommandProxy", settings::isCommandProxy.get(), store),
      use_live_coordinates("use_live_coordinates", settings::activateGeolocation.get(), store),
      playOnStart("playOnStart", reportedPlayOnStart(settings::playOnStart.get()), store),
      homeKitEnabled("homeKitEnabled", settings::homeKitEnabled.get(), store),
      startWithoutContent("startWithoutContent", false, store),
      airserverEnabled("airserverEnabled", settings::airserver.get(), store),
      serial_number("serial_number", "", store),
      mdm_host("mdm_host", "", store),
      mdm_id("mdm_id", "", store),
      platform_(platform) {}

void MirroredSettings::refresh(std::optional<bool> infobarVisible) {
  // A level of 0.5 is reported as 50. The property starts at 0, so in delta mode a first refresh
  // at volume 0 writes nothing.
  audiovolume = settings::volumeLevel.get() * 100.0f;
  menu_size = settings::menuSize.get();
  advancedLogging = settings::advancedLogging.get();
  onScreenMenuEnabled = settings::onScreenMenuEnabled.get();
  webservicesApiEnabled = settings::webservices_enabled.get();
  onWebsiteError = settings::onWebsiteError.get();
  swipeEnabled = settings::swipeEnabled.get();
  // A visible state given by the caller wins even when it is false; only an absent one falls back
  // to the setting.
  infobar = infobarVisible.value_or(settings::infobar.get());
  contentDrivenSchedule = settings::contentDrivenSchedule.get();
  // Optional: without a value the payload carries null rather than an empty string.
  hasCommandProxy = settings::hasCommandProxy.get();
  isCommandProxy = settings::isCommandProxy.get();
  use_live_coordinates = settings::activateGeolocation.get();
  playOnStart = reportedPlayOnStart(settings::playOnStart.get());
  homeKitEnabled = settings::homeKitEnabled.get();
  // Reports only that a source exists, not which one it is.
  startWithoutContent = settings::startWithoutContentSource().has_value();
  airserverEnabled = settings::airserver.get();
  serial_number = getSerialNumber(platform_);
  mdm_host = getManagementHost();
  // No device id becomes "", which equals the starting value, so delta mode stays silent until an
  // id appears.
  mdm_id = getDeviceId(platform_).value_or("");
}

}  // namespace oblanto
