/*
 * Holds the one Avahi client and tells its users when it can be used. start and the retry timer
 * lead to connectNow; the daemon's state arrives in onState, both then and later on. running_
 * changes before ready or lost goes out, so client() already gives their handlers the new answer.
 * A failure starts the retry timer, and a new client is made when it fires.
 */
#include "groups/dns_sd_client.h"

#include <avahi-client/client.h>
#include <avahi-common/error.h>

#include "base/logging/log.h"
#include "groups/dns_sd_poll.h"

namespace oblanto {

DnsSdClient::DnsSdClient(QObject* parent) : QObject(parent), poll_(std::make_unique<DnsSdPoll>()) {
  retry_.setSingleShot(true);
  connect(&retry_, &QTimer::timeout, this, &DnsSdClient::connectNow);
}

DnsSdClient::~DnsSdClient() {
  wanted_ = false;
  // poll_ is still alive here, which the library needs to free its watches and timeouts.
  if (client_) avahi_client_free(client_);
}

void DnsSdClient::start() {
  wanted_ = true;
  // While a retry is pending the attempt is left to the timer, so repeated starts do not cut the
  // pause short.
  if (client_ || retry_.isActive()) return;
  connectNow();
}

void DnsSdClient::stop() {
  wanted_ = false;
  retry_.stop();
  if (!client_) return;
  const bool wasRunning = running_;
  running_ = false;
  AvahiClient* old = client_;
  client_ = nullptr;
  avahi_client_free(old);
  if (wasRunning) emit lost();
}

void DnsSdClient::connectNow() {
  if (!wanted_ || client_) return;
  int error = 0;
  // The state callback may run before avahi_client_new returns; it sees client_ through its argument.
  AvahiClient* made = avahi_client_new(poll_->api(), static_cast<AvahiClientFlags>(0),
                                       reinterpret_cast<AvahiClientCallback>(&DnsSdClient::onState), this, &error);
  if (!made) return failed(avahi_strerror(error));
  if (!client_) client_ = made;
  // Skipped if onState has already reported the running state during the call above, so that ready
  // goes out once.
  if (avahi_client_get_state(made) == AVAHI_CLIENT_S_RUNNING && !running_) {
    running_ = true;
    backoff_.succeeded();
    warned_ = false;
    emit ready();
  }
}

void DnsSdClient::failed(const std::string& why) {
  if (!warned_) {
    LOG_WARNING("DNS-SD: the daemon is not available ({}); trying again", why);
    warned_ = true;
  }
  if (wanted_) retry_.start(backoff_.next());
}

void DnsSdClient::onState(AvahiClient* client, int state, void* self) {
  auto* me = static_cast<DnsSdClient*>(self);
  if (!me->client_) me->client_ = client;
  switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
      if (me->running_) return;
      me->running_ = true;
      me->backoff_.succeeded();
      me->warned_ = false;
      // Inside avahi_client_new the caller emits once it has the client.
      if (avahi_client_get_state(client) == AVAHI_CLIENT_S_RUNNING) emit me->ready();
      return;
    case AVAHI_CLIENT_FAILURE: {
      const std::string why = avahi_strerror(avahi_client_errno(client));
      const bool wasRunning = me->running_;
      me->running_ = false;
      // Freed once the library has returned from this callback.
      QTimer::singleShot(0, me, [me, client] {
        // connectNow gives up while client_ is set, so it has to be cleared before the retry timer
        // fires.
        if (me->client_ == client) me->client_ = nullptr;
        avahi_client_free(client);
        if (me->wanted_ && !me->client_ && !me->retry_.isActive()) me->retry_.start(me->backoff_.next());
      });
      // Users forget their objects now, before the queued avahi_client_free takes them along.
      if (wasRunning) emit me->lost();
      me->failed(why);
      return;
    }
    default: return;  // registering, collision and connecting settle by themselves
  }
}

}  // namespace oblanto
