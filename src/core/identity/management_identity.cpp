/*
 * Looks up the management host and the device id, with the managed configuration ahead of the
 * machine's own data.
 */
#include "core/identity/management_identity.h"

#include "base/settings/settings.h"
#include "base/text.h"
#include "core/identity/serial_validation.h"
#include "platform/identity/platform_identity.h"

namespace oblanto {

std::string getManagementHost() { return settings::managedConfiguration.text("MDMHost").value_or(""); }

std::optional<std::string> getDeviceId() { return getDeviceId(PlatformIdentity::system()); }

std::optional<std::string> getDeviceId(const PlatformIdentity& platform) {
  // Used as it stands, without the trimming and placeholder test below.
  if (auto managed = settings::managedConfiguration.text("MDMUDID")) return managed;
  for (const auto& source : platform.uuids()) {
    std::string uuid(trimmed(source.value));
    // The first source that passes wins, so the platform's order decides.
    if (!uuid.empty() && !isPlaceholderSerial(uuid)) return uuid;
  }
  return std::nullopt;
}

}  // namespace oblanto
