#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace oblanto {

// One subnet of an interface of this machine: an address and its prefix length.
struct IpSubnet {
  bool v6 = false;
  std::array<std::uint8_t, 16> address{};  // IPv4 in the first four bytes
  int prefixLength = 0;
  bool operator==(const IpSubnet&) const = default;
};

// An IPv4 or IPv6 address as numbers, IPv4 in the first four bytes.
struct IpAddress {
  bool v6 = false;
  std::array<std::uint8_t, 16> bytes{};
  bool operator==(const IpAddress&) const = default;
};

// A numeric IPv4 or IPv6 address ("10.0.0.2", "fd00::1"); none for a name or anything else.
std::optional<IpAddress> parseIpAddress(std::string_view text);

// "10.0.0.2/24", "fd00::1/64"; none for anything else.
std::optional<IpSubnet> parseIpSubnet(std::string_view text);

// The subnet of an interface address with its netmask, both numeric text; none when either is
// no address of the same family or the mask is not contiguous.
std::optional<IpSubnet> subnetOf(std::string_view address, std::string_view netmask);

// Whether the address `host` (IPv4 or IPv6, as the socket gives it) lies in `subnet`.
bool inSubnet(std::string_view host, const IpSubnet& subnet);

// Whether `host` is this machine's loopback.
bool isLoopbackAddress(std::string_view host);

// Whether `host` is a peer's address: the loopback or an address in one of the own subnets.
bool isPeerAddress(std::string_view host, const std::vector<IpSubnet>& ownSubnets);

}  // namespace oblanto
