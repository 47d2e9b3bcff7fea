/*
 * Keeps the installed apps in step with the settings map. A load first updates or makes an app for
 * each name it accepts, then removes the apps that were not named, so an app that stays keeps its
 * object and its playlist.
 */
#include "ads/advertising_apps.h"

#include <set>

#include "base/logging/cloud_log.h"

namespace oblanto {

AdvertisingApps::AdvertisingApps(AdvertisingAppEnvironment env) : env_(std::move(env)) {
  if (!env_.sign) {
    // Captures the shared signer, not this object, so an app's job that outlives the apps can
    // still sign.
    env_.sign = [signer = signer_](std::string_view data) { return signer->sign(data); };
  }
}

AdvertisingApps::~AdvertisingApps() {
  for (auto& [name, app] : apps_) app->cancel();
}

void AdvertisingApps::load(const nlohmann::json& appMetaData) {
  const auto advertising = appMetaData.is_object() ? appMetaData.find("advertising") : appMetaData.end();
  if (!appMetaData.is_object() || advertising == appMetaData.end()) return;
  if (!advertising->is_object()) {
    DDLogCloud("the setting advertising is not a map: the advertising apps stay as they are", LogLevel::notice);
    return;
  }
  std::set<std::string> named;
  for (const auto& [name, value] : advertising->items()) {
    if (name == "viooh") continue;
    // Noted whatever the value is: a member that is no object keeps its app, with empty settings.
    named.insert(name);
    AdvertisingAppSettings settings = AdvertisingAppSettings::read(value);
    if (auto it = apps_.find(name); it != apps_.end()) {
      it->second->updateSettings(std::move(settings));
      continue;
    }
    if (auto app = AdvertisingApp::make(name, std::move(settings), env_)) apps_.emplace(name, std::move(app));
  }
  for (auto it = apps_.begin(); it != apps_.end();) {
    if (named.count(it->first)) {
      ++it;
      continue;
    }
    // With a, b and c installed and only a and c named, b is cancelled and dropped; its running
    // job still holds it until it ends.
    it->second->cancel();
    it = apps_.erase(it);
  }
}

std::shared_ptr<AdvertisingApp> AdvertisingApps::find(const std::string& name) const {
  auto it = apps_.find(name);
  return it == apps_.end() ? nullptr : it->second;
}

std::vector<std::string> AdvertisingApps::names() const {
  std::vector<std::string> out;
  for (const auto& [name, app] : apps_) out.push_back(name);
  return out;
}

}  // namespace oblanto
