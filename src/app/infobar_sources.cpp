/*
 * Gives the info bar a set of functions that read the machine at the moment they are called,
 * rather than values taken once. The lambdas capture nothing, so the returned set depends on no
 * object's lifetime. The network kind goes through a mapping from the path monitor's interface
 * type to the info bar's own enumeration.
 */
#include "app/infobar_sources.h"

#include "app/current_network_path.h"
#include "core/identity/serial_number.h"
#include "monitoring/model/hb_ip_address_helper.h"
#include "monitoring/wifi_rssi.h"
#include "platform/computer_name/computer_name.h"
#include "platform/network/default_routes.h"
#include "platform/network/interface_addresses.h"

namespace oblanto {
namespace {

// No type gives none, while InterfaceType::other leaves the switch and gives other, so a usable
// path of another kind never reads as no network.
InfobarNetwork infobarNetwork(std::optional<NetworkPath::InterfaceType> type) {
  if (!type) return InfobarNetwork::none;  // no usable path
  switch (*type) {
    case NetworkPath::InterfaceType::wifi: return InfobarNetwork::wifi;
    case NetworkPath::InterfaceType::cellular: return InfobarNetwork::cellular;
    case NetworkPath::InterfaceType::wiredEthernet: return InfobarNetwork::wiredEthernet;
    case NetworkPath::InterfaceType::other: break;
  }
  return InfobarNetwork::other;
}

}  // namespace

InfobarSources playerInfobarSources() {
  InfobarSources s;
  s.serialNumber = [] { return getSerialNumber(); };
  s.computerName = [] { return computerName(); };
  s.ipAddress = [] {
    // Routes that could not be had become an empty list, so the address lookup still runs, with
    // the interfaces alone to go by.
    return HBIPAddressHelper::getIPAddress(readInterfaceAddresses(),
                                           readDefaultRoutes().value_or(std::vector<DefaultRoute>{}), true);
  };
  s.wifiRSSI = [] { return wifiRSSI(); };
  s.network = [] { return infobarNetwork(currentInterfaceType()); };
  return s;
}

}  // namespace oblanto
