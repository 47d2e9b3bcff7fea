/*
 * Keeps one unchanging snapshot of the API settings and puts a new one in its place when the
 * settings file changes, when a refresh is asked for, or when a caller finds it too old. Callers
 * share ownership of the snapshot they were given, so a later replacement does not alter it under
 * them.
 */
#include "api/api_settings_cache.h"

#include "api/model/usb_device_entry.h"
#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "core/settings_file_watcher.h"

namespace oblanto {
namespace {

std::int64_t steadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

ApiSettings ApiSettingsCache::read() {
  ApiSettings s;
  s.webservicesEnabled = settings::webservices_enabled.get();
  s.flingoType = settings::flingoType.get();
  s.token = settings::webservicesToken.get();
  s.peerSecret = settings::peerSecret.get();
  for (const std::string& device : settings::usbcallAllowedDevices.get()) {
    if (auto ids = parseUsbDeviceEntry(device)) s.usbcallAllowedDevices.push_back(*ids);
    else LOG_WARNING("usbcallAllowedDevices: {:?} names no one device (vendor:product, each 1 to 65535), refused", device);
  }
  return s;
}

ApiSettingsCache::ApiSettingsCache(QObject* parent) : QObject(parent), watcher_(new SettingsFileWatcher(this)) {
  // Reads before the object can be used, so current() has a snapshot to give from its first call.
  refresh();
  connect(watcher_, &SettingsFileWatcher::changed, this, [this] {
    refresh();
    emit changed();
  });
}

ApiSettingsCache::~ApiSettingsCache() = default;

void ApiSettingsCache::refresh() {
  std::lock_guard lock(refreshing_);
  settings_.store(std::make_shared<const ApiSettings>(read()));
  readAt_.store(steadyNow());
}

std::shared_ptr<const ApiSettings> ApiSettingsCache::current() {
  const auto age = std::chrono::nanoseconds(steadyNow() - readAt_.load());
  if (age > kMaxAge) {
    // One caller reads; the others answer with what was read before.
    std::unique_lock lock(refreshing_, std::try_to_lock);
    if (lock.owns_lock()) {
      // The steps of refresh() are repeated because calling it would lock the mutex already held
      // here. The settings go in before their time, so a fresh time is not seen beside the old
      // settings.
      settings_.store(std::make_shared<const ApiSettings>(read()));
      readAt_.store(steadyNow());
    }
  }
  return settings_.load();
}

}  // namespace oblanto
