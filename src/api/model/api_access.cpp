#include "api/model/api_access.h"

#include <arpa/inet.h>

#include "base/text.h"

namespace oblanto {
namespace {

ApiResponse forbidden() { return ApiResponse::withStatus(403); }

ApiResponse unauthorized() {
  ApiResponse response = ApiResponse::withStatus(401);
  response.headers.emplace_back("WWW-Authenticate", "Bearer");
  return response;
}

ApiResponse tooManyGuesses() {
  ApiResponse response = ApiResponse::withStatus(429);
  response.headers.emplace_back("Retry-After", std::to_string(TokenGuessLimit::kBlock.count()));
  return response;
}

enum class TokenShown { valid, missing, wrong };

TokenShown tokenOf(const ApiRequest& request, std::string_view token) {
  if (!request.authorization) return TokenShown::missing;
  const std::string_view value = trimmed(*request.authorization);
  constexpr std::string_view scheme = "Bearer ";
  if (value.size() < scheme.size() || !equalsIgnoringAsciiCase(value.substr(0, scheme.size()), scheme))
    return TokenShown::wrong;
  return !token.empty() && equalsInConstantTime(trimmed(value.substr(scheme.size())), token) ? TokenShown::valid
                                                                                             : TokenShown::wrong;
}

// The address's bytes; IPv4 in the first four.
std::optional<std::pair<bool, std::array<std::uint8_t, 16>>> addressBytes(std::string_view host) {
  const std::string text(host);
  std::array<std::uint8_t, 16> bytes{};
  if (inet_pton(AF_INET, text.c_str(), bytes.data()) == 1) return std::pair{false, bytes};
  if (inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1) return std::pair{true, bytes};
  return std::nullopt;
}

}  // namespace

std::optional<IpSubnet> parseIpSubnet(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto bytes = addressBytes(text.substr(0, slash));
  if (!bytes) return std::nullopt;
  const std::string_view digits = text.substr(slash + 1);
  if (digits.empty() || digits.size() > 3) return std::nullopt;
  int prefix = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    prefix = prefix * 10 + (c - '0');
  }
  if (prefix > (bytes->first ? 128 : 32)) return std::nullopt;
  return IpSubnet{bytes->first, bytes->second, prefix};
}

std::optional<IpSubnet> subnetOf(std::string_view address, std::string_view netmask) {
  const auto bytes = addressBytes(address);
  const auto mask = addressBytes(netmask);
  if (!bytes || !mask || bytes->first != mask->first) return std::nullopt;
  int prefix = 0;
  bool ended = false;
  for (std::uint8_t byte : mask->second) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool set = ((byte >> bit) & 1) != 0;
      if (set && ended) return std::nullopt;
      if (set) ++prefix;
      else ended = true;
    }
  }
  return IpSubnet{bytes->first, bytes->second, prefix};
}

bool inSubnet(std::string_view host, const IpSubnet& subnet) {
  const auto bytes = addressBytes(host);
  if (!bytes || bytes->first != subnet.v6) return false;
  const auto& a = bytes->second;
  const auto& b = subnet.address;
  int bits = subnet.prefixLength;
  for (std::size_t i = 0; bits > 0; ++i, bits -= 8) {
    const auto mask = static_cast<std::uint8_t>(bits >= 8 ? 0xFF : 0xFF << (8 - bits));
    if ((a[i] & mask) != (b[i] & mask)) return false;
  }
  return true;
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

PeerVerdict judgePeer(const ApiRequest& request, const PeerPolicy& policy) {
  if (isLoopbackAddress(request.remoteHost) ? !isLocalCaller(request, policy.port)
                                            : !isPeerAddress(request.remoteHost, policy.ownSubnets))
    return PeerVerdict::notPeer;
  if (policy.secret.empty()) return PeerVerdict::peer;
  switch (tokenOf(request, policy.secret)) {
    case TokenShown::valid: return PeerVerdict::peer;
    case TokenShown::missing: return PeerVerdict::secretMissing;
    case TokenShown::wrong: break;
  }
  return PeerVerdict::secretWrong;
}

std::optional<ApiResponse> refusePeer(const ApiRequest& request, const PeerPolicy& policy, TokenGuessLimit& guesses,
                                      TokenGuessLimit::Time now) {
  const PeerVerdict verdict = judgePeer(request, policy);
  if (verdict == PeerVerdict::notPeer) return forbidden();
  if (!policy.secret.empty() && guesses.blocked(request.remoteHost, now)) return tooManyGuesses();
  switch (verdict) {
    case PeerVerdict::peer: return std::nullopt;
    case PeerVerdict::secretMissing: return unauthorized();
    default: break;
  }
  guesses.failed(request.remoteHost, now);
  return unauthorized();
}

bool isLoopbackAddress(std::string_view host) {
  const std::string text(host);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

bool isLoopbackHost(std::string_view hostValue, int port) {
  const std::string suffix = ":" + std::to_string(port);
  if (hostValue.size() <= suffix.size() || !hostValue.ends_with(suffix)) return false;
  const std::string_view name = hostValue.substr(0, hostValue.size() - suffix.size());
  return name == "127.0.0.1" || name == "[::1]" || equalsIgnoringAsciiCase(name, "localhost");
}

bool isLocalCaller(const ApiRequest& request, int port) {
  return isLoopbackAddress(request.remoteHost) && request.host && isLoopbackHost(*request.host, port);
}

std::optional<ApiResponse> refuseBrowserRequest(const ApiRequest& request) {
  if (request.origin) return forbidden();
  if (request.secFetchSite) {
    const std::string site = lowerAscii(trimmed(*request.secFetchSite));
    if (site != "none" && site != "same-origin") return forbidden();
  }
  return std::nullopt;
}

std::optional<ApiResponse> refuseCaller(std::optional<RouteWord> word, const ApiRequest& request,
                                        const AccessPolicy& policy, TokenGuessLimit& guesses,
                                        TokenGuessLimit::Time now) {
  const bool local = isLocalCaller(request, policy.port);
  const bool needsToken =
      !local || (word && callersOf(handlerOf(*word)) == RouteCallers::integrator && !policy.token.empty());
  if (!needsToken) return std::nullopt;
  if (guesses.blocked(request.remoteHost, now)) return tooManyGuesses();
  if (policy.token.empty()) return forbidden();
  switch (tokenOf(request, policy.token)) {
    case TokenShown::valid: return std::nullopt;
    case TokenShown::missing: return unauthorized();
    case TokenShown::wrong: break;
  }
  guesses.failed(request.remoteHost, now);
  return unauthorized();
}

}  // namespace oblanto
