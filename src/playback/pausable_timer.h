#pragma once

#include <functional>
#include <optional>

#include "playback/playback_timers.h"

namespace oblanto {

// A one-shot timer that can be paused and resumed, keeping the remaining time.
class PausableTimer {
 public:
  PausableTimer(PlaybackTimers& timers, double seconds, std::function<void()> fire);
  ~PausableTimer();
  PausableTimer(const PausableTimer&) = delete;
  PausableTimer& operator=(const PausableTimer&) = delete;

  void pause();
  void resume();
  void invalidate();

  bool isRunning() const { return id_.has_value(); }
  bool isPaused() const { return paused_; }
  // When it fires, while running.
  std::optional<TimePoint> fireTime() const;
  std::chrono::milliseconds remaining() const;

 private:
  void arm(std::chrono::milliseconds delay);

  PlaybackTimers& timers_;
  std::function<void()> fire_;
  std::optional<PlaybackTimers::Id> id_;
  std::chrono::milliseconds remaining_{0};
  bool paused_ = false;
  bool done_ = false;
};

}  // namespace oblanto
