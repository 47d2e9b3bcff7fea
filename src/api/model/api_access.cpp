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

bool isIpLiteral(std::string_view host) {
  const std::string text(host);
  in_addr v4{};
  in6_addr v6{};
  return inet_pton(AF_INET, text.c_str(), &v4) == 1 || inet_pton(AF_INET6, text.c_str(), &v6) == 1;
}

// The host of a "Host" value: without the port, IPv6 without its brackets.
std::string_view hostPart(std::string_view value) {
  value = trimmed(value);
  if (!value.empty() && value.front() == '[') {
    const std::size_t close = value.find(']');
    return close == std::string_view::npos ? std::string_view() : value.substr(1, close - 1);
  }
  const std::size_t colon = value.find(':');
  return colon == std::string_view::npos ? value : value.substr(0, colon);
}

bool namesThisPlayer(std::string_view hostValue, const AccessPolicy& policy) {
  std::string_view host = hostPart(hostValue);
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (host.empty()) return false;
  if (isIpLiteral(host)) return true;
  if (equalsIgnoringAsciiCase(host, "localhost")) return true;
  for (const auto& name : policy.ownHostNames)
    if (!name.empty() && equalsIgnoringAsciiCase(host, name)) return true;
  return false;
}

bool hasBearer(const ApiRequest& request, std::string_view token) {
  if (!request.authorization) return false;
  const std::string_view value = trimmed(*request.authorization);
  constexpr std::string_view scheme = "Bearer ";
  if (value.size() < scheme.size() || !equalsIgnoringAsciiCase(value.substr(0, scheme.size()), scheme)) return false;
  return equalsInConstantTime(trimmed(value.substr(scheme.size())), token);
}

}  // namespace

bool equalsInConstantTime(std::string_view a, std::string_view b) {
  unsigned difference = a.size() == b.size() ? 0u : 1u;
  const std::size_t n = a.size() > b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(i < a.size() ? a[i] : 0);
    const auto y = static_cast<unsigned char>(i < b.size() ? b[i] : 0);
    difference |= static_cast<unsigned>(x ^ y);
  }
  return difference == 0;
}

bool isLoopbackAddress(std::string_view host) {
  const std::string text(host);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

std::optional<ApiResponse> refuseBrowserRequest(const ApiRequest& request, const AccessPolicy& policy) {
  if (request.origin) return forbidden();
  if (request.secFetchSite) {
    const std::string site = lowerAscii(trimmed(*request.secFetchSite));
    if (site != "none" && site != "same-origin") return forbidden();
  }
  // A request without "Host" comes from no browser (HTTP/1.0 tools).
  if (request.host && !namesThisPlayer(*request.host, policy)) return forbidden();
  return std::nullopt;
}

std::optional<ApiResponse> refuseCaller(RouteWord word, const ApiRequest& request, const AccessPolicy& policy,
                                        bool discoveredPeer) {
  const bool loopback = isLoopbackAddress(request.remoteHost);
  const RouteCallers callers = callersOf(word);
  const bool peer = loopback || discoveredPeer;
  if (callers == RouteCallers::peer) return peer ? std::nullopt : std::optional(forbidden());
  if (callers == RouteCallers::integratorOrPeer && peer) return std::nullopt;
  if (policy.token.empty()) return loopback ? std::nullopt : std::optional(forbidden());
  if (!hasBearer(request, policy.token)) return unauthorized();
  return std::nullopt;
}

}  // namespace oblanto
