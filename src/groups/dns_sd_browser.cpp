/*
 * Turns the callbacks of Avahi's browser and resolvers into added, removed and cancelled signals.
 * A service the daemon names gets an entry in entries_ and a resolver of its own; when that
 * answers, the entry keeps the TXT record and added goes out, so that removed can later hand over
 * the same record. Browsing begins in browseNow, reached from start, the client's ready signal and
 * the retry timer. It ends in drop, which frees the Avahi objects or, once the client is gone,
 * only forgets them.
 */
#include "groups/dns_sd_browser.h"

#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>

#include "base/logging/log.h"
#include "groups/dns_sd_client.h"

namespace oblanto {
namespace {

// A pair such as "name=Lobby" becomes key and value; if a key comes twice, the one met first
// stays, and an empty list gives an empty map. Both strings are the caller's to free.
DnsSdBrowser::Txt txtOf(AvahiStringList* list) {
  DnsSdBrowser::Txt txt;
  for (AvahiStringList* l = list; l; l = avahi_string_list_get_next(l)) {
    char* key = nullptr;
    char* value = nullptr;
    if (avahi_string_list_get_pair(l, &key, &value, nullptr) != 0) continue;
    // A key without "=" has no value; the record is then incomplete for that key.
    if (key && value) txt.emplace(key, value);
    avahi_free(key);
    avahi_free(value);
  }
  return txt;
}

}  // namespace

DnsSdBrowser::DnsSdBrowser(DnsSdClient& client, std::string type, QObject* parent)
    : QObject(parent), client_(client), type_(std::move(type)) {
  retry_.setSingleShot(true);
  connect(&retry_, &QTimer::timeout, this, &DnsSdBrowser::browseNow);
  connect(&client_, &DnsSdClient::ready, this, &DnsSdBrowser::browseNow);
  connect(&client_, &DnsSdClient::lost, this, [this] {
    // Read before drop, which clears browser_; cancelled goes out only if there was a browser to
    // end.
    const bool had = browser_ != nullptr;
    drop(true);
    if (had) emit cancelled();
  });
}

DnsSdBrowser::~DnsSdBrowser() { drop(!client_.client()); }

void DnsSdBrowser::start() {
  wanted_ = true;
  client_.start();
  // Needed when the client already runs, since no ready signal follows then; if start() has just
  // sent one, the browser_ check ends this call early.
  browseNow();
}

void DnsSdBrowser::stop() {
  wanted_ = false;
  retry_.stop();
  const bool had = browser_ != nullptr;
  drop(!client_.client());
  if (had) emit cancelled();
}

void DnsSdBrowser::drop(bool clientGone) {
  // A client that went has freed what it made.
  if (!clientGone) {
    for (auto& [key, entry] : entries_)
      if (entry.resolver) avahi_service_resolver_free(entry.resolver);
    if (browser_) avahi_service_browser_free(browser_);
  }
  entries_.clear();
  browser_ = nullptr;
}

void DnsSdBrowser::retryLater(const char* why) {
  LOG_ERROR("Bonjour client: error {}", why);
  const bool had = browser_ != nullptr;
  drop(false);
  if (had) emit cancelled();
  // A stop may have come between the failure and this call, and the timer must not undo it.
  if (wanted_) retry_.start(backoff_.next());
}

void DnsSdBrowser::browseNow() {
  AvahiClient* client = client_.client();
  if (!wanted_ || !client || browser_) return;
  browser_ = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, type_.c_str(), nullptr,
                                       static_cast<AvahiLookupFlags>(0),
                                       reinterpret_cast<AvahiServiceBrowserCallback>(&onBrowse), this);
  if (!browser_) return retryLater(avahi_strerror(avahi_client_errno(client)));
  LOG_INFO("Bonjour client: State ready");
}

void DnsSdBrowser::onBrowse(AvahiServiceBrowser* browser, int interface, int protocol, int event, const char* name,
                            const char* type, const char* domain, int, void* self) {
  auto* me = static_cast<DnsSdBrowser*>(self);
  if (me->browser_ != browser) return;
  switch (event) {
    case AVAHI_BROWSER_NEW: {
      // The interface is part of the key, so one service seen on two interfaces has two entries
      // and can be reported twice. A repeated event must not replace a resolver still in use.
      Key key{interface, protocol, name, type, domain};
      if (me->entries_.contains(key)) return;
      Entry& entry = me->entries_[key];
      entry.resolver = avahi_service_resolver_new(me->client_.client(), interface, protocol, name, type, domain,
                                                  AVAHI_PROTO_INET, static_cast<AvahiLookupFlags>(0),
                                                  reinterpret_cast<AvahiServiceResolverCallback>(&onResolve), me);
      if (!entry.resolver) me->entries_.erase(key);
      return;
    }
    case AVAHI_BROWSER_REMOVE: {
      const auto it = me->entries_.find(Key{interface, protocol, name, type, domain});
      if (it == me->entries_.end()) return;
      if (it->second.resolver) avahi_service_resolver_free(it->second.resolver);
      const bool resolved = it->second.resolved;
      Txt txt = std::move(it->second.txt);
      me->entries_.erase(it);
      // A service that never resolved was never added, so its going is not reported.
      if (resolved) emit me->removed(txt);
      return;
    }
    case AVAHI_BROWSER_FAILURE: {
      const std::string why = avahi_strerror(avahi_client_errno(me->client_.client()));
      // Freed once the library has returned.
      QTimer::singleShot(0, me, [me, why] { me->retryLater(why.c_str()); });
      return;
    }
    default: return;  // cache exhausted, all for now
  }
}

void DnsSdBrowser::onResolve(AvahiServiceResolver* resolver, int interface, int protocol, int event, const char* name,
                             const char* type, const char* domain, const char*, const void* address, std::uint16_t port,
                             void* txt, int, void* self) {
  auto* me = static_cast<DnsSdBrowser*>(self);
  const auto it = me->entries_.find(Key{interface, protocol, name, type, domain});
  if (it == me->entries_.end() || it->second.resolver != resolver) return;
  Entry& entry = it->second;
  // Cleared first, so that neither a remove event nor drop frees this resolver a second time.
  entry.resolver = nullptr;
  if (event != AVAHI_RESOLVER_FOUND) {
    avahi_service_resolver_free(resolver);
    me->entries_.erase(it);
    return;
  }
  char text[AVAHI_ADDRESS_STR_MAX] = {};
  avahi_address_snprint(text, sizeof text, static_cast<const AvahiAddress*>(address));
  entry.resolved = true;
  entry.txt = txtOf(static_cast<AvahiStringList*>(txt));
  const ServiceEndpoint endpoint{name, text, port, interface};
  // The signal gets a copy: a handler that stops browsing empties entries_ and would leave a
  // reference into the entry dangling.
  const Txt found = entry.txt;
  // One answer is enough (the library allows freeing a resolver from its own callback).
  avahi_service_resolver_free(resolver);
  emit me->added(found, endpoint);
}

}  // namespace oblanto
