/*
 * Copies the list from getifaddrs into records that own their text, so they outlive the freed
 * list, and derives interface names from such records. The address family of a node decides what
 * is filled in: numeric address and netmask for IP, hardware details and counters for a link. Any
 * other node keeps just its name and flags. Names can be taken from a fresh snapshot or from one
 * the caller already holds.
 */
#include "platform/network/interface_addresses.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <linux/if_link.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace oblanto {
namespace {

// The size passed must fit the family. NI_NUMERICHOST keeps this to formatting, with no name
// lookup.
std::optional<std::string> numeric(const sockaddr* address) {
  if (!address) return std::nullopt;
  const socklen_t size = address->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  char host[1025];
  if (::getnameinfo(address, size, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) return std::nullopt;
  return std::string(host);
}

// Bytes 02 00 5e become "02:00:5e". The loop stops at 8 because sll_addr holds no more, even where
// sll_halen gives a longer address. A link without an address gives none.
std::optional<std::string> hardwareAddress(const sockaddr_ll& link) {
  if (link.sll_halen == 0) return std::nullopt;
  std::string text;
  char part[4];
  for (int i = 0; i < link.sll_halen && i < 8; ++i) {
    std::snprintf(part, sizeof part, i ? ":%02x" : "%02x", link.sll_addr[i]);
    text += part;
  }
  return text;
}

}  // namespace

std::vector<std::string> networkInterfaceDisplayNames(const std::vector<InterfaceAddressRecord>& records) {
  std::vector<std::string> names;
  // Every interface has its link record, also one that is down or has no address.
  for (const auto& r : records) {
    if (r.family != InterfaceAddressRecord::Family::link || r.name.empty()) continue;
    if ((r.flags & IFF_LOOPBACK) != 0 || r.hardwareType == ARPHRD_LOOPBACK) continue;
    // The search keeps the first occurrence of a name and the order of the records.
    if (std::find(names.begin(), names.end(), r.name) == names.end()) names.push_back(r.name);
  }
  return names;
}

std::optional<std::vector<std::string>> networkInterfaceDisplayNames() {
  auto records = readInterfaceAddresses();
  if (!records) return std::nullopt;
  return networkInterfaceDisplayNames(*records);
}

bool isEthernetHardware(unsigned short hardwareType) { return hardwareType == ARPHRD_ETHER; }

std::optional<std::vector<InterfaceAddressRecord>> readInterfaceAddresses() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return std::nullopt;
  std::vector<InterfaceAddressRecord> records;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    InterfaceAddressRecord r;
    r.name = a->ifa_name ? a->ifa_name : "";
    r.flags = a->ifa_flags;
    // An entry without an address is still recorded, with family other, so its name and flags are
    // not lost.
    if (!a->ifa_addr) {
      records.push_back(std::move(r));
      continue;
    }
    switch (a->ifa_addr->sa_family) {
      case AF_INET:
      case AF_INET6:
        r.family = a->ifa_addr->sa_family == AF_INET ? InterfaceAddressRecord::Family::ipv4 : InterfaceAddressRecord::Family::ipv6;
        r.address = numeric(a->ifa_addr);
        if (a->ifa_netmask) {
          sockaddr_storage mask{};
          // The kernel leaves the family of a netmask unset on some interfaces.
          std::memcpy(&mask, a->ifa_netmask, a->ifa_addr->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in));
          // getnameinfo picks its format by family and would refuse a mask whose family is unset.
          mask.ss_family = a->ifa_addr->sa_family;
          r.netmask = numeric(reinterpret_cast<const sockaddr*>(&mask));
        }
        break;
      case AF_PACKET: {
        r.family = InterfaceAddressRecord::Family::link;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
        r.hardwareType = link->sll_hatype;
        r.address = hardwareAddress(*link);
        // Without statistics the counters stay unset, which differs from zero traffic.
        if (a->ifa_data) {
          const auto* stats = static_cast<const rtnl_link_stats*>(a->ifa_data);
          // The 32-bit counters wrap, so differences must be taken modulo 2^32: from 4294967290 to
          // 10 is 16 bytes.
          r.receivedBytes = stats->rx_bytes;
          r.sentBytes = stats->tx_bytes;
        }
        break;
      }
      default: break;
    }
    records.push_back(std::move(r));
  }
  ::freeifaddrs(list);
  return records;
}

}  // namespace oblanto
