#pragma once

// The one rule of what content, feeds and pages may make the player fetch: the web component's
// page requests, the QML engine's, the network threads' (feeds, their items and media, media
// downloads), event actions', sliders' and streams'. Outside input reaches the web only, never
// the player's own local API by any name or address of this machine; a file only inside the
// media folder of the content that names it. Any thread.

#include <QHostAddress>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <optional>

namespace oblanto {

// The port of the player's own local HTTP API.
inline constexpr int kPlayerApiPort = 8005;

// Whether `host` (a URL's host, as QUrl gives it) reaches this machine: "localhost" and names
// under it, the machine's host name (also with ".local"), a loopback or unspecified address in
// any spelling, IPv4 inside IPv6, an address of one of its interfaces, or a name that resolves to
// one of those. Only URLs on the local API's port ask, so the lookup is rare.
bool isThisMachine(const QString& host);
// The same without a lookup: none for a name that only its addresses can tell.
std::optional<bool> isThisMachineByName(const QString& host);
// Whether an address is this machine's: loopback, unspecified, 0.0.0.0/8 or one of its interfaces'.
bool isThisMachineAddress(const QHostAddress& address);

// This machine on the local API's port (the scheme's default port counts).
bool isPlayerApi(const QUrl& url);

// http or https with a host, and not the player's own API.
bool isWebAddress(const QUrl& url);

// A media file that content or a feed names: on the web, or a file: inside `mediaFolder` (after
// links are followed). Without a folder no file is one.
bool isMediaAddress(const QUrl& url, const std::optional<std::filesystem::path>& mediaFolder);

// The file `file` names inside `folder`, links followed; none when it would leave it or is the
// folder itself. A relative `file` is taken inside the folder.
std::optional<std::filesystem::path> fileInsideFolder(const std::filesystem::path& folder,
                                                      const std::filesystem::path& file);

// The URL of an address text from content or a feed, strictly parsed; empty when it is none.
QUrl addressFromText(const QString& text);

}  // namespace oblanto
