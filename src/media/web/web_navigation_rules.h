#pragma once

// Which addresses a web component's pages may reach, and the origin rules of the page's
// credentials and messages.

#include <QString>
#include <QUrl>

#include "media/web/model/origin_trust.h"

namespace oblanto {

// Web addresses of the network access rule (never the player's own API, by any name or address
// of this machine), about:blank, data: and blob:. Everything else (file:, tel:, mailto:, other
// schemes) stays out of the page.
bool isAllowedNavigation(const QUrl& url);

// The origin as a browser writes location.origin: "scheme://host" and ":port" when it is not the
// scheme's default; empty for a URL without host.
QString originOf(const QUrl& url);

// Scheme, host and port (default ports filled in) agree; false when either has no host.
bool sameOrigin(const QUrl& a, const QUrl& b);

// The origin of an address for the origin trust: host in lower case and ASCII, port filled in.
WebOrigin webOriginOf(const QUrl& url);

}  // namespace oblanto
