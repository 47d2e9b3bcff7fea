#pragma once

// The tunnel that the VPN program set up, read from what it wrote to its standard output.

#include <string>
#include <string_view>

namespace oblanto {

struct VpnInfo {
  std::string name;     // the tunnel interface, "" when not found
  std::string address;  // the address it was given, "" when not found
  std::string error;    // why not found, for the log; "" when found
};

// OpenVPN on Linux logs "net_addr_v4_add: 10.8.0.2/24 dev tun0"; the last such line counts.
// Without one: the last "mtu", and the first "/sbin/ifconfig" in the 100 characters before it,
// followed by the interface and the address.
VpnInfo vpnInfoFromOutput(std::string_view output);

}  // namespace oblanto
