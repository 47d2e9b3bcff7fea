#pragma once

// What a menu sends to another player: to which host, with which bodies, and the picture
// address of an entry. Requests go to the fixed port 8005 with fixed paths; the host is checked
// before anything is built from it, the id is percent-encoded.

#include <optional>
#include <string>
#include <string_view>

#include "playlist/model/playlist_level.h"

namespace oblanto {

inline constexpr int kPeerMenuPort = 8005;

// The commands a menu sends; the name is the path on the other player.
enum class WebserviceType { play, getMenuInformation };
std::string_view pathOf(WebserviceType type);

// The host a menu may ask: a host name, an IPv4 address or an IPv6 address (bare or in
// brackets), surrounding blanks dropped; none for anything else (a path, a user, a port, a
// query, a fragment, an empty text). IPv6 comes back bare.
std::optional<std::string> validMenuHost(std::string_view text);

// The host as it stands in a URL: an IPv6 address in brackets.
std::string urlHostText(const std::string& host);

// "http://<host>:8005/getIcon?id=<id percent-encoded>" for a host from validMenuHost.
std::string iconUrlText(const std::string& host, std::string_view id);

// {"target": <target>, "level": <level as an integer>}
std::string menuInformationBody(std::string_view target, PlaylistLevel level);
// {"id": <id>}
std::string playBody(std::string_view id);

}  // namespace oblanto
