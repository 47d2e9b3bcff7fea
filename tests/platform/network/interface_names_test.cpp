#include <gtest/gtest.h>

#include <net/if.h>
#include <net/if_arp.h>

#include <algorithm>
#include <filesystem>

#include "platform/network/interface_addresses.h"

namespace oblanto {
namespace {

using Family = InterfaceAddressRecord::Family;

InterfaceAddressRecord record(const std::string& name, Family family, unsigned flags = IFF_UP,
                              unsigned short hardware = ARPHRD_ETHER) {
  InterfaceAddressRecord r;
  r.name = name;
  r.family = family;
  r.flags = flags;
  r.hardwareType = hardware;
  return r;
}

// Every interface but loopback, once, in the kernel's order: also one that is down or has no
// address, and a tunnel without a hardware address.
TEST(NetworkInterfaceNames, EveryInterfaceButLoopbackOnceInTheKernelsOrder) {
  const std::vector<InterfaceAddressRecord> records = {
      record("lo", Family::link, IFF_UP | IFF_LOOPBACK, ARPHRD_LOOPBACK),
      record("eth0", Family::link),
      record("wlan0", Family::link, 0),
      record("tun0", Family::link, IFF_UP, ARPHRD_NONE),
      record("lo", Family::ipv4, IFF_UP | IFF_LOOPBACK),
      record("eth0", Family::ipv4),
      record("eth0", Family::ipv6),
      record("wg0", Family::ipv4),  // an address without its link record names no interface
      record("", Family::link),
  };
  EXPECT_EQ(networkInterfaceDisplayNames(records), (std::vector<std::string>{"eth0", "wlan0", "tun0"}));
  EXPECT_EQ(networkInterfaceDisplayNames(std::vector<InterfaceAddressRecord>{}), std::vector<std::string>{});
}

std::vector<std::string> sysfsInterfaces() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net"))
    if (entry.path().filename() != "lo") names.push_back(entry.path().filename().string());
  return names;
}

bool holds(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// This machine's interfaces, as the kernel lists them in sysfs; other tests add and remove
// interfaces meanwhile, so only those there before and after must be named, and nothing else.
TEST(NetworkInterfaceNames, ThisMachinesInterfacesAsSysfsHasThem) {
  const auto before = sysfsInterfaces();
  const auto names = networkInterfaceDisplayNames();
  const auto after = sysfsInterfaces();
  ASSERT_TRUE(names);
  for (const auto& name : before) {
    if (holds(after, name)) {
      EXPECT_TRUE(holds(*names, name)) << name;
    }
  }
  for (const auto& name : *names) EXPECT_TRUE(holds(before, name) || holds(after, name)) << name;
}

}  // namespace
}  // namespace oblanto
