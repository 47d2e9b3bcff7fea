// The interface table on synthetic interface-address lists, in the kernel's order.
#include "monitoring/model/hb_ip_address_helper.h"

#include <gtest/gtest.h>

#include <net/if.h>
#include <net/if_arp.h>

namespace oblanto {
namespace {

using namespace std::chrono_literals;
using Family = InterfaceAddressRecord::Family;
// An interface needs both flags to enter the table; wlan0 with IFF_UP alone is left out below.
constexpr unsigned kUp = IFF_UP | IFF_RUNNING;

// A link-level record, as the kernel gives one per interface: it brings the hardware type, the MAC
// and the byte counters, but no IP address. An interface's IP addresses come in records of their
// own, tied to it by name.
InterfaceAddressRecord link(const std::string& name, std::uint32_t in, std::uint32_t out,
                            unsigned short type = ARPHRD_ETHER, const std::string& mac = "02:00:00:00:00:01") {
  InterfaceAddressRecord r;
  r.name = name;
  r.flags = kUp;
  r.family = Family::link;
  r.hardwareType = type;
  r.address = mac;
  r.receivedBytes = in;
  r.sentBytes = out;
  return r;
}

// An IPv4 or IPv6 record of an interface. The flags can be given, to make a loopback or a link
// that is not running.
InterfaceAddressRecord address(const std::string& name, Family family, const std::string& text,
                               std::optional<std::string> mask = std::nullopt, unsigned flags = kUp) {
  InterfaceAddressRecord r;
  r.name = name;
  r.flags = flags;
  r.family = family;
  r.address = text;
  r.netmask = std::move(mask);
  return r;
}

// Several records per interface are merged into one entry by name, and what each kind of record
// may contribute is checked field by field.
TEST(IPAddressHelper, AddressesMaskRouterAndMethodPerInterface) {
  HBIPAddressHelper helper;
  const std::vector<InterfaceAddressRecord> records = {
      link("lo", 0, 0, ARPHRD_LOOPBACK, "00:00:00:00:00:00"),
      link("eth0", 1000, 500),
      link("tun0", 7, 7, ARPHRD_NONE, ""),
      address("lo", Family::ipv4, "127.0.0.1", "255.0.0.0", kUp | IFF_LOOPBACK),
      address("eth0", Family::ipv4, "192.168.1.20", "255.255.255.0"),
      address("tun0", Family::ipv4, "10.8.0.6", "255.255.255.0"),
      address("eth0", Family::ipv6, "2001:db8::20", "ffff:ffff:ffff:ffff::"),
      address("eth0", Family::ipv6, "fe80::1%eth0", "ffff:ffff:ffff:ffff::"),
      address("wlan0", Family::ipv4, "10.0.0.9", "255.0.0.0", IFF_UP),  // not running
  };
  // A row holds whether the route is IPv6, the interface, the gateway and the metric. eth0 has a
  // route of each family, and its router must be the IPv4 one.
  const std::vector<DefaultRoute> routes = {{false, "eth0", "192.168.1.1", 100}, {true, "eth0", "fe80::a", 1024}};
  const auto status = helper.updateNetworkStatus(records, routes, {{"eth0", "auto"}}, TimePoint{});
  ASSERT_EQ(status.size(), 2u);  // eth0 and the tunnel; not the loopback, not a link that is down
  const NetworkInfo& eth = status.at("eth0");
  // 4 is the place of eth0's IPv4 record in the list, counted from 0.
  EXPECT_EQ(eth.index, 4);
  EXPECT_EQ(eth.ip4, "192.168.1.20");
  EXPECT_EQ(eth.ip6, "fe80::1%eth0");       // the last IPv6 address listed
  EXPECT_EQ(eth.subnet, "255.255.255.0");   // the IPv4 mask, not an IPv6 one
  EXPECT_EQ(eth.router, "192.168.1.1");
  EXPECT_EQ(eth.mode, "auto");
  EXPECT_EQ(eth.mac, "02:00:00:00:00:01");
  EXPECT_EQ(eth.totalIn, 1000u);  // counted on the first refresh, rates from the second
  EXPECT_FALSE(eth.inPerSec);
  const NetworkInfo& tun = status.at("tun0");
  EXPECT_EQ(tun.totalIn, 0u);  // a tunnel has no Ethernet counters
  // No default route names tun0 and no method was given for it, so both fields stay empty.
  EXPECT_FALSE(tun.router);
  EXPECT_FALSE(tun.mode);

  // The entries are split into slowly changing and counting values. The keys are numbered by
  // entry, from 0, and not by NetworkInfo::index: eth0 has index 4 but is network_0. An empty
  // field gives no key, as the missing router of tun0 shows.
  const auto [fixed, dynamic] = HBIPAddressHelper::networkParams(status);
  EXPECT_EQ(fixed["network_0_name"], "eth0");
  EXPECT_EQ(fixed["network_0_dhcp4"], "auto");
  EXPECT_EQ(fixed["network_1_name"], "tun0");
  EXPECT_FALSE(fixed.contains("network_1_router"));
  EXPECT_EQ(dynamic["network_0_totalin"], 1000);
  EXPECT_FALSE(dynamic.contains("network_0_in"));

  // The flag asks for IPv4 when true and for IPv6 when false.
  EXPECT_EQ(HBIPAddressHelper::getIPAddress(records, routes, true), "192.168.1.20");
  EXPECT_EQ(HBIPAddressHelper::getIPAddress(records, routes, false), "fe80::1%eth0");
  EXPECT_EQ(HBIPAddressHelper::getIPAddress(records, {}, true), "192.168.1.20");  // no route: first interface
  EXPECT_EQ(HBIPAddressHelper::getIPAddress(std::nullopt, routes, true), "0.0.0.0");
  // Asked for IPv6 where there is none, the IPv4 address is the answer.
  const std::vector<InterfaceAddressRecord> v4only = {address("eth0", Family::ipv4, "192.168.1.20")};
  EXPECT_EQ(HBIPAddressHelper::getIPAddress(v4only, routes, false), "192.168.1.20");
}

// A rate is the growth of the counter divided by the seconds passed, with at least one second
// assumed.
TEST(IPAddressHelper, RatesOverTheRealElapsedTime) {
  struct Case {
    const char* name;
    std::chrono::milliseconds elapsed;
    std::uint32_t before, after;
    std::uint32_t rate;
  };
  // (31000 - 1000) / 30 is 1000, and 3000 / 1.5 is 2000; whole seconds would give 3000 there.
  // After 0.4 s the divisor is 1, hence 3000. A 32-bit counter that ends lower than it began gives
  // 0, not a huge number.
  const std::vector<Case> cases = {
      {"30 s", 30s, 1000, 31000, 1000},
      {"1.5 s, not truncated to 1", 1500ms, 0, 3000, 2000},
      {"0.4 s counts as 1", 400ms, 0, 3000, 3000},
      {"a wrap gives 0", 30s, 4294967000u, 100, 0},
  };
  for (const auto& c : cases) {
    // A new helper for each case, since it remembers the counters of the last refresh.
    HBIPAddressHelper helper;
    const auto records = [&](std::uint32_t bytes) {
      return std::vector<InterfaceAddressRecord>{link("eth0", bytes, bytes / 2),
                                                 address("eth0", Family::ipv4, "192.168.1.20")};
    };
    // The first refresh only sets the starting point, so its result is not needed.
    helper.updateNetworkStatus(records(c.before), {}, {}, TimePoint{});
    const auto status = helper.updateNetworkStatus(records(c.after), {}, {}, TimePoint{} + c.elapsed);
    EXPECT_EQ(status.at("eth0").inPerSec, c.rate) << c.name;
    // The total is the raw counter, after a wrap too.
    EXPECT_EQ(status.at("eth0").totalIn, c.after) << c.name;
  }
}

// The same helper is refreshed over and over, so the test shows what it carries from one list to
// the next.
TEST(IPAddressHelper, VanishedInterfacesLeaveAndRoutersClear) {
  HBIPAddressHelper helper;
  const std::vector<InterfaceAddressRecord> both = {link("eth0", 1, 1), link("wlan0", 1, 1),
                                                    address("eth0", Family::ipv4, "192.168.1.20"),
                                                    address("wlan0", Family::ipv4, "10.0.0.9")};
  auto status = helper.updateNetworkStatus(both, {{false, "wlan0", "10.0.0.1", 600}}, {}, TimePoint{});
  ASSERT_EQ(status.size(), 2u);
  EXPECT_EQ(status.at("wlan0").router, "10.0.0.1");
  // The default route moves to eth0. wlan0 stays in the table but must lose its old router.
  status = helper.updateNetworkStatus(both, {{false, "eth0", "192.168.1.1", 100}}, {}, TimePoint{} + 30s);
  EXPECT_FALSE(status.at("wlan0").router);
  EXPECT_EQ(status.at("eth0").router, "192.168.1.1");
  const std::vector<InterfaceAddressRecord> ethOnly = {link("eth0", 1, 1), address("eth0", Family::ipv4, "192.168.1.20")};
  status = helper.updateNetworkStatus(ethOnly, {}, {}, TimePoint{} + 60s);
  EXPECT_EQ(status.size(), 1u);
  EXPECT_FALSE(status.contains("wlan0"));
  // An unreadable list keeps the table and answers nothing.
  EXPECT_TRUE(helper.updateNetworkStatus(std::nullopt, {}, {}, TimePoint{} + 90s).empty());
  // In this list eth0's address stands at place 1; the entry keeps the 2 it got from the first
  // list, even across the unreadable one.
  EXPECT_EQ(helper.updateNetworkStatus(ethOnly, {}, {}, TimePoint{} + 120s).at("eth0").index, 2);  // from its creation
}

}  // namespace
}  // namespace oblanto
