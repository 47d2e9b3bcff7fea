#pragma once

// The machine's network interfaces as the monitoring reports them, kept from one refresh to the
// next so that traffic rates come from the byte counters of two readings. An interface that
// leaves the kernel's list leaves the table; addresses, router, hardware address and method are
// taken anew at every refresh, counters are kept.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/model/clock.h"
#include "platform/network/default_routes.h"
#include "platform/network/interface_addresses.h"

namespace oblanto {

struct NetworkInfo {
  std::string name;
  int index = 0;  // position of the address record that created the entry
  std::optional<std::string> router;
  std::uint32_t totalOut = 0;
  std::uint32_t totalIn = 0;
  std::optional<std::uint32_t> outPerSec;
  std::optional<std::uint32_t> inPerSec;
  std::optional<std::string> ip4;
  std::optional<std::string> ip6;
  std::optional<std::string> subnet;  // the IPv4 netmask
  std::optional<std::string> mode;    // the IPv4 configuration method
  std::optional<std::string> mac;
  std::optional<TimePoint> timeStamp;
};

class HBIPAddressHelper {
 public:
  // Rebuilds the table from one snapshot; an unreadable or empty list gives an empty answer and
  // keeps the table. Rates are bytes over the real time between two readings (at least 1 s).
  std::map<std::string, NetworkInfo> updateNetworkStatus(
      const std::optional<std::vector<InterfaceAddressRecord>>& records, const std::vector<DefaultRoute>& routes,
      const std::map<std::string, std::string>& ipv4Methods, TimePoint now);

  // One address of the machine: that of the default route's interface in the preferred family,
  // else its other family, else the first other interface's; "0.0.0.0" without any.
  static std::string getIPAddress(const std::optional<std::vector<InterfaceAddressRecord>>& records,
                                  const std::vector<DefaultRoute>& routes, bool preferIPv4);

  // "network_<n>_<field>" in index order: (name, router, addresses, mask, hardware address,
  // method; counters and rates).
  static std::pair<nlohmann::json, nlohmann::json> networkParams(const std::map<std::string, NetworkInfo>& status);

 private:
  std::mutex networkLock_;
  std::map<std::string, NetworkInfo> networkStatus_;
};

// An address record of an interface that is up, running and not the loopback.
bool qualifies(const InterfaceAddressRecord& record);

}  // namespace oblanto
