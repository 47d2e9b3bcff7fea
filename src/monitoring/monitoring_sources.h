#pragma once

// Where the monitoring handlers read the machine and the player. Defaults read this machine; tests
// give a fixture root and their own sources.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/network/wifi_link.h"
#include "platform/system_info/system_root.h"

namespace oblanto {

class MonitoringPlayerView;
class NetworkServices;

struct MonitoringSources {
  SystemRoot root;                          // stands for "/"
  MonitoringPlayerView* player = nullptr;   // none: nothing plays, no screens, no devices
  NetworkServices* networkServices = nullptr;  // none: no configuration method, no Wi-Fi names
  std::function<std::vector<std::string>()> serialPorts;  // none: no ports
  std::function<std::optional<float>()> hardwareVolume;   // 0 ... 100; none: left as it was
  std::function<std::optional<std::string>(const char* name)> environment;  // none: the process's
  std::optional<std::filesystem::path> versionFile;       // none: the build's "version.json"
  std::optional<std::filesystem::path> vpnOutputFile;     // what the VPN unit writes; none: no VPN
  // The "display_<i>_" keys of the online displays; none: no display keys.
  std::function<nlohmann::json()> displayProfile;
  // The PHY mode and channel width of a Wi-Fi interface's link; none: neither is told.
  std::function<std::optional<WifiLink>(const std::string& interfaceName)> wifiLink;
};

}  // namespace oblanto
