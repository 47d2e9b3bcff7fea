#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/model/api_exchange.h"
#include "api/model/route_word.h"

namespace oblanto {

// Who the player answers. Browsers: a request a browser marks as sent by another site's page
// (any "Origin", "Sec-Fetch-Site" other than "none" or "same-origin") or naming another host in
// "Host" is refused before anything else, so no web page can drive or read the player.
// Integrators: with the token setting set, "Authorization: Bearer <token>" must carry it; while
// it is empty only loopback callers are answered. Peer players: loopback and discovered players.
struct AccessPolicy {
  std::string token;                      // the setting webservicesToken; empty: loopback only
  std::vector<std::string> ownHostNames;  // names this player answers to besides IP literals
};

// Whether `host` (an address from the socket) is this machine's loopback.
bool isLoopbackAddress(std::string_view host);

// None when the request may go on to the dispatch, else the refusal (403).
std::optional<ApiResponse> refuseBrowserRequest(const ApiRequest& request, const AccessPolicy& policy);

// None when the caller may use the route, else the refusal: 401 with "WWW-Authenticate: Bearer"
// for a missing or wrong token, 403 for a caller that may not call it at all.
// `discoveredPeer`: the caller is a player found by discovery.
std::optional<ApiResponse> refuseCaller(RouteWord word, const ApiRequest& request, const AccessPolicy& policy,
                                        bool discoveredPeer);

// Equal texts, in a time that does not depend on where they differ.
bool equalsInConstantTime(std::string_view a, std::string_view b);

}  // namespace oblanto
