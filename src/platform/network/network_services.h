#pragma once

// What the machine's network manager knows beyond the kernel: the IPv4 configuration method of
// each interface and the Wi-Fi interfaces with their network. None when no network manager
// answers; then those keys are left out.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace oblanto {

struct WifiInterfaceInfo {
  std::string interfaceName;
  std::optional<std::string> ssid;   // the network's name as raw bytes
  std::optional<std::string> bssid;  // the base station's hardware address
  // The access point's security flags as NetworkManager gives them (none without an access point).
  std::optional<std::uint32_t> flags, wpaFlags, rsnFlags;
  std::optional<std::uint32_t> frequencyMHz;
  std::optional<double> bitrateMbps;
};

struct NetworkServiceInfo {
  std::map<std::string, std::string> ipv4Methods;  // interface → "auto", "manual", "link-local" ...
  std::vector<WifiInterfaceInfo> wifi;
};

class NetworkServices {
 public:
  virtual ~NetworkServices() = default;
  virtual std::optional<NetworkServiceInfo> read() = 0;
};

// A machine without a network manager.
class NoNetworkServices final : public NetworkServices {
 public:
  std::optional<NetworkServiceInfo> read() override { return std::nullopt; }
};

}  // namespace oblanto
