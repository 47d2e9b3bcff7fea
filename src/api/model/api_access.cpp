/*
 * Decides from a request's socket address, headers and bearer token whether it is answered, and
 * builds the 403, 401 and 429 refusals. refuseCaller judges callers of the routes and refusePeer
 * callers that must be peers. Both read the token through tokenOf, answer none when the request
 * may go on, and count only a wrong token. That count sits in the TokenGuessLimit passed in, under
 * remoteHost, and is the one state here that outlives a call.
 */
#include "api/model/api_access.h"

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
  // The scheme's 7 characters include its space. "bearer abc" passes and leaves "abc", while
  // "Bearer " was trimmed to 6 characters and so counts as wrong, not as missing.
  if (value.size() < scheme.size() || !equalsIgnoringAsciiCase(value.substr(0, scheme.size()), scheme))
    return TokenShown::wrong;
  // An empty expected token matches nothing, and the constant-time comparison keeps the answer's
  // timing from telling how much of a guess was right.
  return !token.empty() && equalsInConstantTime(trimmed(value.substr(scheme.size())), token) ? TokenShown::valid
                                                                                             : TokenShown::wrong;
}

// Whether `host` is one of `screens`, compared as numbers (a screen's zone aside).
bool isOneOf(std::string_view host, const std::vector<std::string>& screens) {
  const auto address = parseIpAddress(host);
  if (!address) return false;
  // A screen "fe80::1%en0" is parsed as "fe80::1". One that does not parse gives none, which never
  // equals the parsed host.
  for (const std::string& screen : screens)
    if (parseIpAddress(std::string_view(screen).substr(0, screen.find('%'))) == address) return true;
  return false;
}

bool isKnownPeer(const ApiRequest& request, const PeerPolicy& policy) {
  // A loopback caller is judged here for good: if its "Host" names something else, neither the
  // screens nor the subnets can still let it in.
  if (isLoopbackAddress(request.remoteHost)) return isLocalCaller(request, policy.port);
  if (policy.screens) return isOneOf(request.remoteHost, *policy.screens);
  return isPeerAddress(request.remoteHost, policy.ownSubnets);
}

}  // namespace

PeerVerdict judgePeer(const ApiRequest& request, const PeerPolicy& policy) {
  if (!isKnownPeer(request, policy)) return PeerVerdict::notPeer;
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
  // judgePeer has counted nothing yet. The block is asked before the verdict is used, so a blocked
  // caller gets 429 even with the right secret.
  if (!policy.secret.empty() && guesses.blocked(request.remoteHost, now)) return tooManyGuesses();
  switch (verdict) {
    case PeerVerdict::peer: return std::nullopt;
    case PeerVerdict::secretMissing: return unauthorized();
    default: break;
  }
  guesses.failed(request.remoteHost, now);
  return unauthorized();
}

bool isLoopbackHost(std::string_view hostValue, int port) {
  const std::string suffix = ":" + std::to_string(port);
  // With port 8005, "localhost:8005" leaves the name "localhost". A value without the port, or
  // with nothing before it, is refused.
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
  // Asked before the token is compared, so a blocked caller cannot learn from the answer that a
  // guess was right.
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
