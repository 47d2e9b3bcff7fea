/*
 * Runs a callback once after a delay, with pauses in between. id_ is set only while a timer is
 * pending in the timer service: pausing cancels it and stores the rest, resuming starts a new one
 * with that rest. Firing and invalidate both end the timer for good.
 */
#include "playback/pausable_timer.h"

namespace oblanto {

PausableTimer::PausableTimer(PlaybackTimers& timers, double seconds, std::function<void()> fire)
    : timers_(timers), fire_(std::move(fire)) {
  // Rounds to the nearest millisecond and lifts negative times to zero: 0.0126 s becomes 12.6 +
  // 0.5 = 13.1, cut to 13.
  arm(std::chrono::milliseconds(static_cast<long long>(std::max(0.0, seconds) * 1000.0 + 0.5)));
}

PausableTimer::~PausableTimer() { invalidate(); }

void PausableTimer::arm(std::chrono::milliseconds delay) {
  remaining_ = delay;
  id_ = timers_.start(delay, [this] {
    // The state is settled before the callback runs, so a destructor called from it finds no id
    // left to cancel.
    id_.reset();
    done_ = true;
    // The owner may destroy this timer from the callback: call a copy, touch nothing after.
    auto fire = fire_;
    fire();
  });
}

void PausableTimer::pause() {
  if (!id_ || paused_) return;
  // Must come before the cancel and the reset, because remaining() asks the service for the fire
  // time of id_.
  remaining_ = remaining();
  timers_.cancel(*id_);
  id_.reset();
  paused_ = true;
}

void PausableTimer::resume() {
  if (!paused_ || done_) return;
  paused_ = false;
  arm(remaining_);
}

void PausableTimer::invalidate() {
  if (id_) timers_.cancel(*id_);
  id_.reset();
  paused_ = false;
  done_ = true;
}

std::optional<TimePoint> PausableTimer::fireTime() const {
  if (!id_) return std::nullopt;
  return timers_.fireTime(*id_);
}

std::chrono::milliseconds PausableTimer::remaining() const {
  if (paused_ || !id_) return remaining_;
  auto at = timers_.fireTime(*id_);
  if (!at) return std::chrono::milliseconds(0);
  return std::max(std::chrono::milliseconds(0),
                  std::chrono::duration_cast<std::chrono::milliseconds>(*at - timers_.now()));
}

}  // namespace oblanto
