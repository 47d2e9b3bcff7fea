/*
 * Decides whether text may stand as a host, with or without a port, by returning a refusal
 * message, or nothing when it passes. The variant with a port splits the port off, checks it, and
 * hands an unbracketed host to the plain variant, whose own reason it replaces with one that
 * quotes the whole authority. Nothing is resolved and no state is kept, so calls may come in any
 * order.
 */
#include "base/host_name.h"

#include <arpa/inet.h>

#include <algorithm>

namespace oblanto {
namespace {

bool isIpv6(const std::string& text) {
  unsigned char address[16];
  return inet_pton(AF_INET6, text.c_str(), address) == 1;
}

bool isPort(const std::string& digits) {
  // The cap of five digits comes before the conversion, so std::stoi cannot overflow. Leading
  // zeros pass: "00080" is 80.
  if (digits.empty() || digits.size() > 5) return false;
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  const int port = std::stoi(digits);
  return port >= 1 && port <= 65535;
}

}  // namespace

std::optional<std::string> refuseHostOrAddress(const std::string& host) {
  if (host.empty()) return "the host is empty";
  unsigned char address[16];
  if (inet_pton(AF_INET, host.c_str(), address) == 1 || isIpv6(host)) return std::nullopt;
  const std::string refused = "\"" + host + "\" is not a host name or address";
  if (host.size() > 253) return "the host name is too long";
  std::size_t start = 0;
  // The bound is inclusive so that a trailing dot is caught: for "a." the second round starts at
  // 2, the size, and refuses the empty last label.
  while (start <= host.size()) {
    const auto end = host.find('.', start);
    const std::string label = host.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (label.empty() || label.size() > 63) return refused;
    if (label.front() == '-' || label.back() == '-') return refused;
    for (char c : label) {
      const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
      if (!allowed) return refused;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<std::string> refuseHostAndPort(const std::string& authority) {
  if (authority.empty()) return "the host is empty";
  const std::string refused = "\"" + authority + "\" is not a host name or address with an optional port";
  std::string host = authority;
  std::string port;
  if (authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string::npos) return refused;
    host = authority.substr(1, close - 1);
    const std::string rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return refused;
      port = rest.substr(1);
      if (!isPort(port)) return refused;
    }
    return isIpv6(host) ? std::nullopt : std::optional(refused);
  }
  // The last colon splits, so "::1" gives port "1" and host ":", which the check for a remaining
  // colon refuses.
  const auto colon = authority.rfind(':');
  if (colon != std::string::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    if (!isPort(port)) return refused;
    // An IPv6 address, which holds colons itself, names a port only in brackets.
    if (host.find(':') != std::string::npos) return refused;
  }
  if (refuseHostOrAddress(host)) return refused;
  return std::nullopt;
}

}  // namespace oblanto
