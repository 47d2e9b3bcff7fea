/*
 * Lets the Avahi client library run on Qt's event loop: its file watches become socket notifiers,
 * its timeouts single-shot timers. The library calls the functions that DnsSdPoll puts into api_
 * and holds the handles they return until it frees them. It may free a handle from inside that
 * handle's own callback, so the Qt objects are destroyed only after the signal has returned. The
 * DnsSdPoll has to outlive the client that uses it.
 */
#include "groups/dns_sd_poll.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>

// The library's handle types are ours to define.
struct AvahiWatch {
  AvahiWatchCallback callback = nullptr;
  void* userdata = nullptr;
  int fd = -1;
  AvahiWatchEvent events = static_cast<AvahiWatchEvent>(0);
  AvahiWatchEvent happened = static_cast<AvahiWatchEvent>(0);
  std::unique_ptr<QSocketNotifier> read;
  std::unique_ptr<QSocketNotifier> write;
};

struct AvahiTimeout {
  AvahiTimeoutCallback callback = nullptr;
  void* userdata = nullptr;
  QTimer timer;
};

namespace oblanto {
namespace {

void fire(AvahiWatch* w, AvahiWatchEvent event) {
  // Stored before the call, as the callback may ask for it through watch_get_events.
  w->happened = event;
  w->callback(w, w->fd, event, w->userdata);
  // The callback may have freed the watch; nothing of it is touched after the call.
}

void setEvents(AvahiWatch* w, AvahiWatchEvent events) {
  w->events = events;
  // Errors and hang-ups have no notifier of their own here: they go through the read notifier and
  // are reported as AVAHI_WATCH_IN.
  const bool wantRead = (events & (AVAHI_WATCH_IN | AVAHI_WATCH_ERR | AVAHI_WATCH_HUP)) != 0;
  const bool wantWrite = (events & AVAHI_WATCH_OUT) != 0;
  if (wantRead && !w->read) {
    w->read = std::make_unique<QSocketNotifier>(w->fd, QSocketNotifier::Read);
    QObject::connect(w->read.get(), &QSocketNotifier::activated, [w] { fire(w, AVAHI_WATCH_IN); });
  }
  if (wantWrite && !w->write) {
    w->write = std::make_unique<QSocketNotifier>(w->fd, QSocketNotifier::Write);
    QObject::connect(w->write.get(), &QSocketNotifier::activated, [w] { fire(w, AVAHI_WATCH_OUT); });
  }
  // Notifiers are kept and only switched: going from IN and OUT to IN alone disables the write
  // notifier, which a later OUT enables again.
  if (w->read) w->read->setEnabled(wantRead);
  if (w->write) w->write->setEnabled(wantWrite);
}

AvahiWatch* watchNew(const AvahiPoll*, int fd, AvahiWatchEvent events, AvahiWatchCallback callback, void* userdata) {
  auto* w = new AvahiWatch;
  w->fd = fd;
  w->callback = callback;
  w->userdata = userdata;
  setEvents(w, events);
  return w;
}

void watchUpdate(AvahiWatch* w, AvahiWatchEvent events) { setEvents(w, events); }

AvahiWatchEvent watchGetEvents(AvahiWatch* w) { return w->happened; }

void watchFree(AvahiWatch* w) {
  // Freed from inside its own notifier's signal: the notifiers go after the signal returns.
  if (w->read) {
    w->read->setEnabled(false);
    // release() keeps "delete w" from destroying the notifier at once; being disabled, it does not
    // fire with the freed watch meanwhile.
    w->read.release()->deleteLater();
  }
  if (w->write) {
    w->write->setEnabled(false);
    w->write.release()->deleteLater();
  }
  delete w;
}

void arm(AvahiTimeout* t, const struct timeval* tv) {
  t->timer.stop();
  // No time means the timeout stays off until an update arms it.
  if (!tv) return;
  const auto due = std::chrono::seconds(tv->tv_sec) + std::chrono::microseconds(tv->tv_usec);
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  // The library gives absolute times on the real-time clock (avahi_elapse_time).
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - now);
  // At clock 100.0 s a due time of 100.25 s waits 250 ms; one of 99.9 s is already past and fires
  // on a coming turn of the event loop.
  t->timer.start(std::max(std::chrono::milliseconds(0), wait));
}

AvahiTimeout* timeoutNew(const AvahiPoll*, const struct timeval* tv, AvahiTimeoutCallback callback, void* userdata) {
  auto* t = new AvahiTimeout;
  t->callback = callback;
  t->userdata = userdata;
  t->timer.setSingleShot(true);
  t->timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&t->timer, &QTimer::timeout, [t] { t->callback(t, t->userdata); });
  arm(t, tv);
  return t;
}

void timeoutUpdate(AvahiTimeout* t, const struct timeval* tv) { arm(t, tv); }

void timeoutFree(AvahiTimeout* t) {
  t->timer.stop();
  // May be freed from inside its own timer's signal.
  QTimer* timer = &t->timer;
  QObject::disconnect(timer, nullptr, nullptr, nullptr);
  auto* holder = new QObject;
  // The timer is a member of the timeout and cannot be deleted by itself, so the timeout goes as a
  // whole when the event loop deletes the holder.
  QObject::connect(holder, &QObject::destroyed, [t] { delete t; });
  holder->deleteLater();
}

}  // namespace

DnsSdPoll::DnsSdPoll() {
  api_.userdata = this;
  api_.watch_new = watchNew;
  api_.watch_update = watchUpdate;
  api_.watch_get_events = watchGetEvents;
  api_.watch_free = watchFree;
  api_.timeout_new = timeoutNew;
  api_.timeout_update = timeoutUpdate;
  api_.timeout_free = timeoutFree;
}

DnsSdPoll::~DnsSdPoll() = default;

}  // namespace oblanto
