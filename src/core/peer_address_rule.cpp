/*
 * Tells whether an address counts as a peer, judged against the subnets of this machine's
 * interfaces. The overloads reduce text or a QHostAddress to plain numeric text and pass it on
 * with the subnet list, which is cached under a mutex for about five seconds.
 */
#include "core/peer_address_rule.h"

#include <net/if.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "platform/network/interface_addresses.h"

namespace oblanto {
namespace {

constexpr std::chrono::seconds kSubnetsMaxAge{5};

class OwnSubnets {
 public:
  // Returns a copy, so callers can go through it after the lock is released.
  std::vector<IpSubnet> current() {
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (!read_ || now - *read_ > kSubnetsMaxAge) {
      subnets_.clear();
      if (auto records = readInterfaceAddresses()) {
        for (const auto& r : *records) {
          // Without a netmask there is no subnet to derive, and an interface that is down
          // contributes none.
          if (!r.address || !r.netmask || !(r.flags & IFF_UP)) continue;
          // A link-local address names its interface ("fe80::1%eth0"); its subnet is the same.
          const std::string address = r.address->substr(0, r.address->find('%'));
          if (auto subnet = subnetOf(address, *r.netmask)) subnets_.push_back(*subnet);
        }
      }
      read_ = now;
    }
    return subnets_;
  }

 private:
  std::mutex mutex_;
  std::optional<std::chrono::steady_clock::time_point> read_;
  std::vector<IpSubnet> subnets_;
};

OwnSubnets& ownSubnets() {
  static OwnSubnets* subnets = new OwnSubnets();
  return *subnets;
}

}  // namespace

std::vector<IpSubnet> machineSubnets() { return ownSubnets().current(); }

bool isPeerAddress(const QHostAddress& raw) {
  // Text that does not parse as an address arrives here as null and is no peer.
  if (raw.isNull()) return false;
  // The rule reads plain numeric text: no zone, and an IPv4 address mapped into IPv6 as itself.
  QHostAddress address = raw;
  address.setScopeId(QString());
  bool mapped = false;
  const quint32 v4 = address.toIPv4Address(&mapped);
  if (mapped) address = QHostAddress(v4);
  return isPeerAddress(address.toString().toStdString(), machineSubnets());
}

bool isPeerAddress(const QString& address) { return isPeerAddress(QHostAddress(address)); }

}  // namespace oblanto
