/*
 * Turns address records, default routes and configuration methods into a table of interfaces,
 * picks one address for the machine, and flattens the table into JSON. updateNetworkStatus runs
 * two passes over the records under the lock: address records create and fill entries, then link
 * records add the hardware address and byte counters. Its rates need an entry that survived from
 * an earlier refresh. networkParams works on the map it is handed, and getIPAddress on its
 * arguments alone, so neither touches the lock.
 */
#include "monitoring/model/hb_ip_address_helper.h"

#include <algorithm>
#include <cmath>
#include <net/if.h>
#include <set>

namespace oblanto {
namespace {

using Family = InterfaceAddressRecord::Family;

// Truncates to whole bytes: 1000 then 4000 over 2 s gives 1500. The caller keeps seconds at 1 or
// more, so the division is defined and the result fits.
std::uint32_t perSecond(std::uint32_t now, std::uint32_t before, double seconds) {
  if (now < before) return 0;  // wrapped or reset: the new reading is the next base
  return std::uint32_t(double(now - before) / seconds);
}

}  // namespace

bool qualifies(const InterfaceAddressRecord& r) {
  const bool family = r.family == Family::ipv4 || r.family == Family::ipv6;
  // Three flags are masked but only two expected, so a set loopback bit makes the comparison fail
  // just as a missing up or running bit does.
  return family && !r.name.empty() && r.address &&
         (r.flags & (IFF_UP | IFF_RUNNING | IFF_LOOPBACK)) == (IFF_UP | IFF_RUNNING);
}

std::map<std::string, NetworkInfo> HBIPAddressHelper::updateNetworkStatus(
    const std::optional<std::vector<InterfaceAddressRecord>>& records, const std::vector<DefaultRoute>& routes,
    const std::map<std::string, std::string>& ipv4Methods, TimePoint now) {
  // Returns before anything is cleared, so counters and time stamps survive and the next good
  // reading spreads its bytes over the whole gap.
  if (!records || records->empty()) return {};
  std::lock_guard lock(networkLock_);
  // The passes below only fill values in, so an address or route that has gone would linger
  // without this reset. Counters, rates and time stamp stay out of it because the next rate needs
  // them.
  for (auto& [name, info] : networkStatus_) {
    info.router.reset();
    info.ip4.reset();
    info.ip6.reset();
    info.subnet.reset();
    info.mode.reset();
    info.mac.reset();
  }
  std::set<std::string> seen;
  int count = 0;
  for (const auto& r : *records) {
    // Counted before the filter, so skipped records also use up positions.
    const int index = count++;
    if (!qualifies(r) || r.address->size() <= 2) continue;
    auto [it, added] = networkStatus_.try_emplace(r.name);
    NetworkInfo& info = it->second;
    if (added) {
      info.name = r.name;
      info.index = index;
    }
    seen.insert(r.name);
    (r.family == Family::ipv4 ? info.ip4 : info.ip6) = *r.address;
    if (r.family == Family::ipv4 && r.netmask) info.subnet = *r.netmask;
    // Takes the first route of this interface with a non-empty gateway; the interface's later
    // records then skip the search.
    if (!info.router) {
      for (const auto& route : routes)
        if (route.interfaceName == r.name && route.gateway && !route.gateway->empty()) {
          info.router = *route.gateway;
          break;
        }
    }
    if (auto m = ipv4Methods.find(r.name); m != ipv4Methods.end()) info.mode = m->second;
  }
  // Dropping an entry drops its counters too, so an interface that returns starts again without
  // rates.
  std::erase_if(networkStatus_, [&](const auto& entry) { return !seen.contains(entry.first); });

  // A separate pass, because a link record may come before the address record that creates its
  // entry.
  for (const auto& r : *records) {
    if (r.family != Family::link) continue;
    auto it = networkStatus_.find(r.name);
    if (it == networkStatus_.end()) continue;
    NetworkInfo& info = it->second;
    if (r.address) info.mac = *r.address;
    if (!isEthernetHardware(r.hardwareType) || !r.receivedBytes || !r.sentBytes) continue;
    // Without an earlier reading there is no base, so the first one only stores the counters.
    if (info.timeStamp) {
      const double elapsed = std::chrono::duration<double>(now - *info.timeStamp).count();
      // std::max would let a NaN through and its conversion to an integer is undefined, so the
      // rates are then left as they were.
      if (!std::isnan(elapsed)) {
        // The floor also covers a clock that stood still or went back: 500 bytes after 0.2 s count
        // as 500 per second, not 2500.
        const double seconds = std::max(elapsed, 1.0);
        info.inPerSec = perSecond(*r.receivedBytes, info.totalIn, seconds);
        info.outPerSec = perSecond(*r.sentBytes, info.totalOut, seconds);
      }
    }
    info.totalIn = *r.receivedBytes;
    info.totalOut = *r.sentBytes;
    info.timeStamp = now;
  }
  return networkStatus_;
}

std::string HBIPAddressHelper::getIPAddress(const std::optional<std::vector<InterfaceAddressRecord>>& records,
                                            const std::vector<DefaultRoute>& routes, bool preferIPv4) {
  if (!records) return "0.0.0.0";
  std::map<std::pair<std::string, Family>, std::string> addresses;
  std::vector<std::string> order;
  for (const auto& r : *records) {
    if (!qualifies(r)) continue;
    // A later address of the same interface and family replaces the earlier one, while the order
    // list keeps first appearances.
    addresses[{r.name, r.family}] = *r.address;
    if (std::find(order.begin(), order.end(), r.name) == order.end()) order.push_back(r.name);
  }
  const Family preferred = preferIPv4 ? Family::ipv4 : Family::ipv6;
  const Family other = preferIPv4 ? Family::ipv6 : Family::ipv4;
  const auto of = [&](const std::string& name, Family family) -> const std::string* {
    auto it = addresses.find({name, family});
    return it == addresses.end() ? nullptr : &it->second;
  };
  if (!routes.empty()) {
    const std::string& primary = routes.front().interfaceName;
    if (auto* a = of(primary, preferred)) return *a;
    if (auto* a = of(primary, other)) return *a;
  }
  // Family is the outer loop, so the preferred family on a late interface beats the other family
  // on the first one.
  for (Family family : {preferred, other})
    for (const auto& name : order)
      if (auto* a = of(name, family)) return *a;
  return "0.0.0.0";
}

std::pair<nlohmann::json, nlohmann::json> HBIPAddressHelper::networkParams(const std::map<std::string, NetworkInfo>& status) {
  std::vector<const NetworkInfo*> sorted;
  for (const auto& [name, info] : status) sorted.push_back(&info);
  // Entries created in different refreshes can share an index; the stable sort then leaves them in
  // the map's name order.
  std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->index < b->index; });
  nlohmann::json fixed = nlohmann::json::object(), dynamic = nlohmann::json::object();
  for (std::size_t n = 0; n < sorted.size(); ++n) {
    const NetworkInfo& i = *sorted[n];
    const std::string p = "network_" + std::to_string(n) + "_";
    fixed[p + "name"] = i.name;
    const auto put = [&](const char* suffix, const std::optional<std::string>& v) {
      if (v) fixed[p + suffix] = *v;
    };
    put("router", i.router);
    put("ip4", i.ip4);
    put("ip6", i.ip6);
    put("subnet", i.subnet);
    put("mac", i.mac);
    put("dhcp4", i.mode);
    dynamic[p + "totalin"] = i.totalIn;
    dynamic[p + "totalout"] = i.totalOut;
    if (i.inPerSec) dynamic[p + "in"] = *i.inPerSec;
    if (i.outPerSec) dynamic[p + "out"] = *i.outPerSec;
  }
  return {fixed, dynamic};
}

}  // namespace oblanto
