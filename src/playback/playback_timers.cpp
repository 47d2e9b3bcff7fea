/*
 * Two one-shot timer services behind one interface, both keeping their waiting timers in a map by
 * rising id. The Qt one gives each entry a LongTimer and fires from the event loop; the manual one
 * fires only from within advanceTo(), which also moves its clock. In both, an entry leaves the map
 * before its callback runs, so cancelling an id that has fired finds nothing.
 */
#include "playback/playback_timers.h"

#include <algorithm>

#include "core/long_timer.h"

namespace oblanto {

struct QtPlaybackTimers::Pending {
  LongTimer* timer;
  TimePoint at;
  explicit Pending(const Clock& clock) : timer(new LongTimer(clock)) {}
  // Deleted later: the timer may be the one whose signal is running.
  ~Pending() {
    timer->stop();
    timer->deleteLater();
  }
};

QtPlaybackTimers::QtPlaybackTimers(const Clock& clock) : clock_(clock) {}
// Defined here because destroying the map's entries needs the complete Pending type, which the
// header only declares.
QtPlaybackTimers::~QtPlaybackTimers() = default;

PlaybackTimers::Id QtPlaybackTimers::start(std::chrono::milliseconds delay, std::function<void()> callback) {
  const Id id = nextId_++;
  auto pending = std::make_unique<Pending>(clock_);
  pending->at = clock_.now() + std::max(delay, std::chrono::milliseconds(0));
  pending->timer->start(delay, [this, id, callback = std::move(callback)]() mutable {
    // Take the entry out before the call: the callback may start or cancel timers.
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    // Moved to the stack first, because erasing the entry gives up the timer that holds this
    // closure.
    auto run = std::move(callback);
    pending_.erase(it);
    run();
  });
  pending_[id] = std::move(pending);
  return id;
}

void QtPlaybackTimers::cancel(Id id) { pending_.erase(id); }

std::optional<TimePoint> QtPlaybackTimers::fireTime(Id id) const {
  auto it = pending_.find(id);
  if (it == pending_.end()) return std::nullopt;
  return it->second->at;
}

ManualPlaybackTimers::ManualPlaybackTimers(TimePoint start) : clock_(start) {}

PlaybackTimers::Id ManualPlaybackTimers::start(std::chrono::milliseconds delay, std::function<void()> callback) {
  const Id id = nextId_++;
  timers_[id] = Entry{clock_.now() + std::max(delay, std::chrono::milliseconds(0)), std::move(callback)};
  return id;
}

void ManualPlaybackTimers::cancel(Id id) { timers_.erase(id); }

std::optional<TimePoint> ManualPlaybackTimers::fireTime(Id id) const {
  auto it = timers_.find(id);
  if (it == timers_.end()) return std::nullopt;
  return it->second.at;
}

std::optional<TimePoint> ManualPlaybackTimers::nextFireTime() const {
  std::optional<TimePoint> next;
  for (const auto& [id, entry] : timers_) {
    if (!next || entry.at < *next) next = entry.at;
  }
  return next;
}

std::size_t ManualPlaybackTimers::runDue() { return advanceTo(clock_.now()); }

std::size_t ManualPlaybackTimers::advanceTo(TimePoint t) {
  std::size_t fired = 0;
  for (;;) {
    auto due = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      // The search starts afresh after each callback, which may have added or cancelled timers.
      // The strict comparison keeps the lowest id on a tie: with timer 1 due at 100 and timers 2
      // and 3 at 50, advanceTo(100) runs 2, 3, 1.
      if (it->second.at <= t && (due == timers_.end() || it->second.at < due->second.at)) due = it;
    }
    if (due == timers_.end()) break;
    // An overdue timer runs at the current time; the clock is not set back for it.
    if (due->second.at > clock_.now()) clock_.set(due->second.at);
    auto callback = std::move(due->second.callback);
    timers_.erase(due);
    callback();
    ++fired;
  }
  if (t > clock_.now()) clock_.set(t);
  return fired;
}

}  // namespace oblanto
