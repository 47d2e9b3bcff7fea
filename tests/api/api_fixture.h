#pragma once

#include <memory>
#include <string>

#include "api/web_service.h"
#include "base/settings/settings.h"
#include "recording_api_player.h"
#include "support/temp_dir.h"

namespace oblanto::testing {

// A player home of its own with the API's settings, and a web service over a recording player.
struct ApiSettingsValues {
  bool enabled = true;
  std::string token{};
  std::string flingoType = "off";
  std::vector<std::string> usbDevices{};
  std::string peerSecret{};
};

class ApiHome {
 public:
  ApiHome() : env_("OBLANTO_HOME", home_.path().string()) {}

  void write(const ApiSettingsValues& v) {
    settings::webservices_enabled.set(v.enabled);
    settings::webservicesToken.set(v.token);
    settings::flingoType.set(v.flingoType);
    settings::usbcallAllowedDevices.set(v.usbDevices);
    settings::peerSecret.set(v.peerSecret);
  }

  const std::filesystem::path& path() const { return home_.path(); }

 private:
  TempDir home_;
  ScopedEnv env_;
};

}  // namespace oblanto::testing
