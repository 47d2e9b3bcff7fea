#pragma once

// The monitoring section's keys that the machine itself tells on Linux: network interfaces with
// traffic rates, Wi-Fi, DNS servers, proxy, VPN, processor type, cores and clock, the player's
// memory, swap, mounted volumes, temperatures, board id, hardware volume and serial ports.
// Its refresh runs the common one first, then these collectors in a fixed order.

#include "monitoring/hb_monitoring_handler.h"
#include "monitoring/model/hb_ip_address_helper.h"
#include "platform/network/network_services.h"

namespace oblanto {

class HBMonitoringHandlerLinux : public HBMonitoringHandler {
 public:
  HBMonitoringHandlerLinux(const Clock& clock, HBCloudMonitoringHelper& sessions, MonitoringSources sources = {},
                           PayloadStore& store = PayloadStore::shared());

  // (static, dynamic) "network_" keys.
  std::pair<nlohmann::json, nlohmann::json> getNetworkParams();
  // (static, dynamic) "wifi_" keys; none when the machine tells nothing of Wi-Fi.
  std::optional<std::pair<nlohmann::json, nlohmann::json>> getWifiParams();
  std::optional<std::vector<std::string>> getDnsServers() const;
  nlohmann::json getProxyConfiguration() const;
  std::pair<std::string, std::string> getVpnInfo() const;
  std::optional<double> getPlayerMemoryFootprint() const;
  std::optional<SwapUsage> getSwapUsage() const;
  std::optional<std::pair<nlohmann::json, nlohmann::json>> getVolumeParams() const;
  nlohmann::json getTemperatures() const;
  std::optional<std::string> getBoardId() const;
  std::vector<std::string> getSerialPorts() const;

 protected:
  void updatePayload() override;

 private:
  std::optional<NetworkServiceInfo> networkServiceInfo_;  // read once per refresh
  HBIPAddressHelper ipAddressHelper_;
  PayloadProperty<std::string> boardId_;
  PayloadPropertyDictionary temps_;
  PayloadPropertyDictionary displays_;
  PayloadProperty<float> hardwareVolume_;
  PayloadProperty<std::vector<std::string>> serialPorts_;
  PayloadProperty<std::string> cpuType_;
  PayloadProperty<std::string> cpuCores_;
  PayloadProperty<std::string> cpuClockRateInMhz_;
  PayloadPropertyDictionary staticVolumeParams_;
  PayloadPropertyDictionary dynamicVolumeParams_;
  PayloadPropertyDictionary staticNetworkParams_;
  PayloadPropertyDictionary dynamicNetworkParams_;
  PayloadPropertyDictionary staticWifiParams_;
  PayloadPropertyDictionary dynamicWifiParams_;
  PayloadPropertyDictionary proxyConfiguration_;
  PayloadProperty<std::vector<std::string>> dnsServers_;
  PayloadProperty<std::string> vpnName_;
  PayloadProperty<std::string> vpnIp_;
  PayloadProperty<double> memoryPlayer_;
  PayloadProperty<double> swapMemoryUsed_;
  PayloadProperty<double> swapMemoryAvailable_;
  PayloadProperty<double> swapMemoryTotal_;
};

}  // namespace oblanto
