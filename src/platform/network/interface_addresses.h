#pragma once

// One snapshot of the kernel's interface-address list (getifaddrs), in the kernel's order: per
// interface its link record (hardware type, address, byte counters) and one record per address.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace oblanto {

struct InterfaceAddressRecord {
  enum class Family { ipv4, ipv6, link, other };

  std::string name;
  unsigned flags = 0;  // IFF_UP, IFF_RUNNING, IFF_LOOPBACK ...
  Family family = Family::other;
  std::optional<std::string> address;  // numeric text; for a link record the hardware address
  std::optional<std::string> netmask;  // numeric text, address records only
  // Link records only: the hardware type (ARPHRD_*) and the counters the kernel keeps (32 bits).
  unsigned short hardwareType = 0;
  std::optional<std::uint32_t> receivedBytes;
  std::optional<std::uint32_t> sentBytes;
};

// None when the list cannot be had.
std::optional<std::vector<InterfaceAddressRecord>> readInterfaceAddresses();

// The names of the machine's network interfaces, loopback left out, in the kernel's order: Linux
// names an interface once, and that name is also the one people see. None when the list cannot be
// had; an empty list when the machine has no interface but loopback.
std::optional<std::vector<std::string>> networkInterfaceDisplayNames();
// The same from a snapshot of the list.
std::vector<std::string> networkInterfaceDisplayNames(const std::vector<InterfaceAddressRecord>& records);

// The hardware type of an Ethernet-style link (wired, Wi-Fi, veth).
bool isEthernetHardware(unsigned short hardwareType);

}  // namespace oblanto
