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
