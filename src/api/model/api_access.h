#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/model/api_exchange.h"
#include "api/model/route_word.h"
#include "api/model/token_guess_limit.h"
#include "base/constant_time.h"
#include "base/ip_subnet.h"

namespace oblanto {

// Who the player answers. Browsers: a request a browser marks as sent by another site's page
// (any "Origin", "Sec-Fetch-Site" other than "none" or "same-origin") is refused first. Local
// callers (a loopback connection whose "Host" names the loopback with the server's port) are
// answered without the token; every other request needs "Authorization: Bearer <token>", so no
// page can drive the player by whatever name or address it reaches this machine with. With a
// token set, local callers of integrator routes need it too.
struct AccessPolicy {
  std::string token;  // the setting webservicesToken; empty: only local callers are answered
  int port = 8005;    // the server's port
};

// "127.0.0.1", "[::1]" or "localhost" (in any case), then ":" and `port`: nothing else.
bool isLoopbackHost(std::string_view hostValue, int port);

// Over a loopback connection, with a loopback "Host".
bool isLocalCaller(const ApiRequest& request, int port);

// None when the request may go on, else the refusal (403).
std::optional<ApiResponse> refuseBrowserRequest(const ApiRequest& request);

// None when the caller may go on, else the refusal. Before the dispatch (`word` none) a caller
// that is not local must show the token; after the enable gate (`word` the route) a local caller
// of an integrator route too, when a token is set. 401 with "WWW-Authenticate: Bearer" for a
// missing or wrong token (a wrong one counts in `guesses`), 403 while no token is set, 429 while
// the caller has guessed too often.
std::optional<ApiResponse> refuseCaller(std::optional<RouteWord> word, const ApiRequest& request,
                                        const AccessPolicy& policy, TokenGuessLimit& guesses,
                                        TokenGuessLimit::Time now);

// Who other players are. A peer is a local caller (over the loopback, naming the loopback in its
// "Host", so that no page of a renamed site is one) or a caller from an address in a subnet of
// one of this machine's interfaces; with a peer secret set (the setting peerSecret) it must also
// send "Authorization: Bearer <secret>".
struct PeerPolicy {
  std::vector<IpSubnet> ownSubnets;
  std::string secret;
  int port = 8005;  // the server's port
  // When set, the peers besides local callers are only these addresses (the screens discovery
  // found, as resolved), whatever the subnets.
  std::optional<std::vector<std::string>> screens = std::nullopt;
};

// What the peer rule makes of a caller, before anything is counted.
enum class PeerVerdict { peer, notPeer, secretMissing, secretWrong };
PeerVerdict judgePeer(const ApiRequest& request, const PeerPolicy& policy);

// None when the caller may call a peer word, else the refusal: 403 for a caller that is no peer,
// 401 with "WWW-Authenticate: Bearer" for a missing or wrong secret (a wrong one counts in
// `guesses`), 429 while the caller has guessed too often.
std::optional<ApiResponse> refusePeer(const ApiRequest& request, const PeerPolicy& policy, TokenGuessLimit& guesses,
                                      TokenGuessLimit::Time now);

}  // namespace oblanto
