/*
 * Turns numeric addresses and subnets into bytes and compares them by prefix, which is how a host
 * is judged to be a peer. Both families share one 16-byte array and are told apart by a flag, so
 * the flag is compared before the bytes. Text that does not parse gives none or false, so a host
 * name is never a peer.
 */
#include "base/ip_subnet.h"

#include <arpa/inet.h>

#include <string>

namespace oblanto {

std::optional<IpAddress> parseIpAddress(std::string_view host) {
  const std::string text(host);
  IpAddress address;
  if (inet_pton(AF_INET, text.c_str(), address.bytes.data()) == 1) return address;
  address.v6 = true;
  if (inet_pton(AF_INET6, text.c_str(), address.bytes.data()) == 1) return address;
  return std::nullopt;
}

std::optional<IpSubnet> parseIpSubnet(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto address = parseIpAddress(text.substr(0, slash));
  if (!address) return std::nullopt;
  const std::string_view digits = text.substr(slash + 1);
  // At most three digits keep the sum below 1000, so it cannot overflow before the range check.
  if (digits.empty() || digits.size() > 3) return std::nullopt;
  int prefix = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    prefix = prefix * 10 + (c - '0');
  }
  if (prefix > (address->v6 ? 128 : 32)) return std::nullopt;
  return IpSubnet{address->v6, address->bytes, prefix};
}

std::optional<IpSubnet> subnetOf(std::string_view address, std::string_view netmask) {
  const auto own = parseIpAddress(address);
  const auto mask = parseIpAddress(netmask);
  if (!own || !mask || own->v6 != mask->v6) return std::nullopt;
  int prefix = 0;
  bool ended = false;
  for (std::uint8_t byte : mask->bytes) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool set = ((byte >> bit) & 1) != 0;
      if (set && ended) return std::nullopt;
      if (set) ++prefix;
      else ended = true;
    }
  }
  return IpSubnet{own->v6, own->bytes, prefix};
}

bool inSubnet(std::string_view host, const IpSubnet& subnet) {
  const auto address = parseIpAddress(host);
  if (!address || address->v6 != subnet.v6) return false;
  const auto& a = address->bytes;
  const auto& b = subnet.address;
  int bits = subnet.prefixLength;
  // The last byte may count in part: for /20 the third round has 4 bits left and compares under
  // 0xF0. A length of 0 compares nothing, so the whole family matches.
  for (std::size_t i = 0; bits > 0; ++i, bits -= 8) {
    const auto mask = static_cast<std::uint8_t>(bits >= 8 ? 0xFF : 0xFF << (8 - bits));
    if ((a[i] & mask) != (b[i] & mask)) return false;
  }
  return true;
}

bool isLoopbackAddress(std::string_view host) {
  const std::string text(host);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

bool isPeerAddress(std::string_view host, const std::vector<IpSubnet>& ownSubnets) {
  if (isLoopbackAddress(host)) return true;
  for (const IpSubnet& subnet : ownSubnets) {
    // A subnet of no width (a default route's) would make every address a peer.
    if (subnet.prefixLength == 0) continue;
    if (inSubnet(host, subnet)) return true;
  }
  return false;
}

}  // namespace oblanto
