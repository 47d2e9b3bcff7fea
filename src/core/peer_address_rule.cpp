#include "core/peer_address_rule.h"

#include <net/if.h>

#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/network/interface_addresses.h"

namespace oblanto {
namespace {

constexpr std::chrono::seconds kSubnetsMaxAge{5};

QHostAddress unscoped(QHostAddress address) {
  address.setScopeId(QString());
  bool mapped = false;
  const quint32 v4 = address.toIPv4Address(&mapped);
  return mapped ? QHostAddress(v4) : address;
}

int prefixLength(const QHostAddress& mask) {
  int bits = 0;
  if (mask.protocol() == QAbstractSocket::IPv4Protocol) {
    for (quint32 m = mask.toIPv4Address(); m & 0x80000000u; m <<= 1) ++bits;
    return bits;
  }
  const Q_IPV6ADDR bytes = mask.toIPv6Address();
  for (int i = 0; i < 16; ++i) {
    for (int b = 7; b >= 0; --b) {
      if (!(bytes[i] & (1 << b))) return bits;
      ++bits;
    }
  }
  return bits;
}

class OwnSubnets {
 public:
  bool contains(const QHostAddress& address) {
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (!read_ || now - *read_ > kSubnetsMaxAge) {
      subnets_.clear();
      if (auto records = readInterfaceAddresses()) {
        for (const auto& r : *records) {
          if (!r.address || !r.netmask || !(r.flags & IFF_UP)) continue;
          if (r.family != InterfaceAddressRecord::Family::ipv4 && r.family != InterfaceAddressRecord::Family::ipv6)
            continue;
          QHostAddress own;
          QHostAddress mask;
          if (!own.setAddress(QString::fromStdString(*r.address)) ||
              !mask.setAddress(QString::fromStdString(*r.netmask)))
            continue;
          subnets_.emplace_back(unscoped(own), prefixLength(mask));
        }
      }
      read_ = now;
    }
    for (const auto& subnet : subnets_)
      if (address.isInSubnet(subnet)) return true;
    return false;
  }

 private:
  std::mutex mutex_;
  std::optional<std::chrono::steady_clock::time_point> read_;
  std::vector<std::pair<QHostAddress, int>> subnets_;
};

OwnSubnets& ownSubnets() {
  static OwnSubnets* subnets = new OwnSubnets();
  return *subnets;
}

}  // namespace

bool isPeerAddress(const QHostAddress& raw) {
  if (raw.isNull()) return false;
  const QHostAddress address = unscoped(raw);
  if (address.isLoopback()) return true;
  return ownSubnets().contains(address);
}

bool isPeerAddress(const QString& address) { return isPeerAddress(QHostAddress(address)); }

}  // namespace oblanto
