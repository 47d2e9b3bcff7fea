#pragma once

// Which addresses a web component's pages may reach, and the origin rules of the page's
// credentials and messages.

#include <QString>
#include <QUrl>

namespace oblanto {

// The port of the player's own local HTTP API.
inline constexpr int kPlayerApiPort = 8005;

// http and https (but never the player's own API on a loopback address), about:blank, data: and
// blob:. Everything else (file:, tel:, mailto:, other schemes) stays out of the page.
bool isAllowedNavigation(const QUrl& url);

// A loopback or unspecified address on the local API's port.
bool isPlayerApi(const QUrl& url);

// The origin as a browser writes location.origin: "scheme://host" and ":port" when it is not the
// scheme's default; empty for a URL without host.
QString originOf(const QUrl& url);

// Scheme, host and port (default ports filled in) agree; false when either has no host.
bool sameOrigin(const QUrl& a, const QUrl& b);

}  // namespace oblanto
