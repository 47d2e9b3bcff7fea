/*
 * Keeps one service registered with the Avahi daemon for as long as it is wanted. advertise stores
 * the service and asks for a client; registerNow does the registering, whether called directly, by
 * the client's ready signal or by the retry timer. The daemon's verdict comes later through
 * onGroupState, which confirms the name, picks another or starts a retry. The entry group belongs
 * to the client, so it is freed only while that client runs and just forgotten otherwise.
 */
#include "groups/dns_sd_advertiser.h"

#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>

#include "base/logging/log.h"
#include "groups/dns_sd_client.h"

namespace oblanto {

DnsSdAdvertiser::DnsSdAdvertiser(DnsSdClient& client, QObject* parent) : QObject(parent), client_(client) {
  retry_.setSingleShot(true);
  connect(&retry_, &QTimer::timeout, this, &DnsSdAdvertiser::registerNow);
  connect(&client_, &DnsSdClient::ready, this, &DnsSdAdvertiser::registerNow);
  // The daemon took the group with it.
  connect(&client_, &DnsSdClient::lost, this, [this] { group_ = nullptr; });
}

DnsSdAdvertiser::~DnsSdAdvertiser() { drop(); }

void DnsSdAdvertiser::advertise(Service service) {
  drop();
  service_ = std::move(service);
  registeredName_ = service_.name;
  wanted_ = true;
  backoff_.succeeded();
  client_.start();
  // A client that already runs sends no new ready signal, so the first attempt is made here;
  // without a running client it returns at once.
  registerNow();
}

void DnsSdAdvertiser::withdraw() {
  wanted_ = false;
  retry_.stop();
  drop();
}

void DnsSdAdvertiser::drop() {
  if (group_ && client_.client()) avahi_entry_group_free(group_);
  group_ = nullptr;
}

void DnsSdAdvertiser::retryLater(const char* why) {
  if (!warned_) {
    LOG_WARNING("DNS-SD: advertising {} failed ({}); trying again", registeredName_, why);
    warned_ = true;
  }
  drop();
  retry_.start(backoff_.next());
}

void DnsSdAdvertiser::registerNow() {
  AvahiClient* client = client_.client();
  if (!wanted_ || !client) return;
  if (!group_) {
    group_ = avahi_entry_group_new(client, reinterpret_cast<AvahiEntryGroupCallback>(&onGroupState), this);
    if (!group_) return retryLater(avahi_strerror(avahi_client_errno(client)));
  } else {
    // Empties the old group, so that a repeated registration replaces the service instead of
    // adding to it.
    avahi_entry_group_reset(group_);
  }
  AvahiStringList* txt = nullptr;
  for (const auto& [key, value] : service_.txt) txt = avahi_string_list_add_pair(txt, key.c_str(), value.c_str());
  int result = avahi_entry_group_add_service_strlst(group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                    static_cast<AvahiPublishFlags>(0), registeredName_.c_str(),
                                                    service_.type.c_str(), nullptr, nullptr, service_.port, txt);
  avahi_string_list_free(txt);
  if (result == AVAHI_ERR_COLLISION) {
    char* other = avahi_alternative_service_name(registeredName_.c_str());
    LOG_INFO("DNS-SD: the name {} is taken, advertising as {}", registeredName_, other);
    registeredName_ = other;
    avahi_free(other);
    // "Lobby" becomes "Lobby #2", then "Lobby #3", until the daemon accepts the entry; a clash
    // with another host shows up only later, in onGroupState.
    return registerNow();
  }
  if (result < 0 || (result = avahi_entry_group_commit(group_)) < 0) return retryLater(avahi_strerror(result));
}

void DnsSdAdvertiser::onGroupState(AvahiEntryGroup* group, int state, void* self) {
  auto* me = static_cast<DnsSdAdvertiser*>(self);
  // group_ is still null if the library calls back from within avahi_entry_group_new; once it is
  // set, a call for some other group is ignored.
  if (me->group_ && me->group_ != group) return;
  switch (state) {
    case AVAHI_ENTRY_GROUP_ESTABLISHED:
      me->backoff_.succeeded();
      me->warned_ = false;
      LOG_INFO("listener.serviceRegistrationUpdateHandler add {}", me->registeredName_);
      emit me->established(QString::fromStdString(me->registeredName_));
      return;
    case AVAHI_ENTRY_GROUP_COLLISION: {
      char* other = avahi_alternative_service_name(me->registeredName_.c_str());
      LOG_INFO("DNS-SD: the name {} is taken, advertising as {}", me->registeredName_, other);
      me->registeredName_ = other;
      avahi_free(other);
      // Registered anew once the library has returned.
      QTimer::singleShot(0, me, &DnsSdAdvertiser::registerNow);
      return;
    }
    case AVAHI_ENTRY_GROUP_FAILURE:
      // Put off because retryLater frees the group whose callback is still running.
      QTimer::singleShot(0, me, [me] { me->retryLater("the daemon refused the service"); });
      return;
    default: return;
  }
}

}  // namespace oblanto
