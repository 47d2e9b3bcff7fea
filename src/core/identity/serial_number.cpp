#include "core/identity/serial_number.h"

#include <mutex>

#include "base/logging/log.h"
#include "base/logging/logging_setup.h"
#include "base/settings/settings.h"
#include "base/text.h"
#include "core/identity/serial_validation.h"
#include "platform/identity/platform_identity.h"

namespace oblanto {
namespace {

// Logs the identity once per change, not at every heartbeat. The crash reporter asks for the
// serial before logging runs: that line would reach no file, so the first one counts only once
// logging runs.
void reportIdentity(const std::string& serial, const std::string& origin) {
  static std::mutex mutex;
  static std::string lastReported;
  static bool reported = false;
  std::lock_guard lock(mutex);
  if (!loggingConfigured()) return;
  if (reported && lastReported == serial) return;
  reported = true;
  lastReported = serial;
  if (serial.empty()) LOG_WARNING("The player has no serial number");
  else LOG_INFO("Player serial number: {} (from {})", serial, origin);
}

bool usable(const std::string& serial, const std::string& origin, bool checkPlaceholder) {
  if (serial.empty()) return false;
  if (checkPlaceholder && isPlaceholderSerial(serial)) return false;
  if (!isSafeSerial(serial)) {
    LOG_ERROR("Refusing the serial number from {}: it is not safe in a file name or URL", origin);
    return false;
  }
  return true;
}

}  // namespace

std::string getSerialNumber() { return getSerialNumber(PlatformIdentity::system()); }

std::string getSerialNumber(const PlatformIdentity& platform) {
  std::string serial;
  std::string origin;
  const auto managedFile = settings::ManagedConfiguration::path().string();
  if (auto managed = settings::managedConfiguration.text("MDMSerial"); managed && usable(*managed, managedFile, false)) {
    serial = *managed;  // used as given
    origin = managedFile;
  } else {
    for (const auto& source : platform.serialNumbers()) {
      std::string candidate(trimmed(source.value));
      if (usable(candidate, source.origin, true)) {
        serial = std::move(candidate);
        origin = source.origin;
        break;
      }
    }
  }
  // Asked every second while the info bar shows and at every heartbeat: written only on a change.
  if (settings::playerSerial.get() != serial) settings::playerSerial.set(serial);
  reportIdentity(serial, origin);
  return serial;
}

}  // namespace oblanto
