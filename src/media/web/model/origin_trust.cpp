#include "media/web/model/origin_trust.h"

#include "media/web/model/registrable_domain.h"

namespace oblanto {

void OriginTrust::start(WebOrigin configured) {
  configured_ = std::move(configured);
  reached_ = configured_;
  chain_ = Chain::awaitingFirst;
}

bool OriginTrust::mainFrameNavigation(const WebOrigin& to, bool redirect) {
  switch (chain_) {
    case Chain::none:
    case Chain::ended: return false;
    case Chain::awaitingFirst:
      // The load of the configured address itself; what the page did before (the blank page of
      // the last stop) is let pass.
      if (!redirect && to == *configured_) chain_ = Chain::following;
      return false;
    case Chain::following: break;
  }
  if (!redirect) {
    // The document of the last hop came, and something else navigates now.
    chain_ = Chain::ended;
    return false;
  }
  const bool web = to.scheme == "https" || to.scheme == "http";
  const bool downgrade = reached_ && reached_->scheme == "https" && to.scheme == "http";
  if (!reached_ || !web || downgrade || registrableDomain(to.host) != registrableDomain(configured_->host)) {
    // Left the site: only the configured origin stays.
    const bool moved = reached_ && *reached_ != *configured_;
    reached_.reset();
    chain_ = Chain::ended;
    return moved;
  }
  const bool moved = to != *reached_;
  reached_ = to;
  return moved;
}

void OriginTrust::loadEnded(const WebOrigin& at) {
  if (chain_ == Chain::following && reached_ && at == *reached_) chain_ = Chain::ended;
}

bool OriginTrust::trusts(const WebOrigin& origin) const {
  return (configured_ && origin == *configured_) || (reached_ && origin == *reached_);
}

std::optional<WebOrigin> OriginTrust::reached() const { return reached_; }

}  // namespace oblanto
