#pragma once

#include <optional>
#include <string>

namespace oblanto {

// A page's origin: scheme, host (lower case) and port (the scheme's default filled in).
struct WebOrigin {
  std::string scheme;
  std::string host;
  int port = 0;
  bool operator==(const WebOrigin&) const = default;
};

// Which origins speak to the player for a web component: the configured address's, and the one
// the main frame's first navigation ends on when that navigation starts at the configured
// address and only redirects within its registrable domain, never from https to http (a site
// that moves its visitors from http to https, or from the bare domain to www). Any other
// navigation after it ends the chain: a link, a script or a redirect elsewhere adds no origin.
class OriginTrust {
 public:
  // The configured address is loaded (again).
  void start(WebOrigin configured);
  // A navigation of the main frame; `redirect` when it follows the server's answer to the one
  // before. True when it changed the origin reached (see reached()).
  bool mainFrameNavigation(const WebOrigin& to, bool redirect);
  // The main frame's load of a page at `at` has ended (a load that ends elsewhere is an older
  // one's).
  void loadEnded(const WebOrigin& at);

  bool trusts(const WebOrigin& origin) const;
  // The origin the first navigation has reached while it stays on the site (the configured one
  // until a redirect moves it); none before a start and once the chain left the site.
  std::optional<WebOrigin> reached() const;

 private:
  enum class Chain { none, awaitingFirst, following, ended };
  Chain chain_ = Chain::none;
  std::optional<WebOrigin> configured_;
  std::optional<WebOrigin> reached_;  // none once the chain left the site
};

}  // namespace oblanto
