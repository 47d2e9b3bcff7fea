#pragma once

// The default routes of the main routing table, read over rtnetlink: the way out of the machine,
// its gateway and its interface. Lowest metric first, IPv4 before IPv6 at equal metric.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace oblanto {

struct DefaultRoute {
  bool ipv6 = false;
  std::string interfaceName;
  std::optional<std::string> gateway;  // numeric text; none for a route without a gateway
  std::uint32_t metric = 0;
};

// None when the kernel cannot be asked.
std::optional<std::vector<DefaultRoute>> readDefaultRoutes();

}  // namespace oblanto
