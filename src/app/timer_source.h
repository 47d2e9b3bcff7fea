#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "base/model/clock.h"

namespace oblanto {

// One timer of the main thread. Starting a running timer restarts it.
class AppTimer {
 public:
  virtual ~AppTimer() = default;
  virtual void start(std::chrono::milliseconds interval, bool repeating) = 0;
  virtual void stop() = 0;
  virtual bool isActive() const = 0;
};

// Makes the timers of the player window and the start-up, and tells the time they run on, so
// that tests move time by hand instead of waiting.
class TimerSource {
 public:
  virtual ~TimerSource() = default;
  virtual std::unique_ptr<AppTimer> createTimer(std::function<void()> action) = 0;
  virtual const Clock& clock() const = 0;
};

// Timers of the Qt event loop on the system clock.
class QtTimerSource final : public TimerSource {
 public:
  std::unique_ptr<AppTimer> createTimer(std::function<void()> action) override;
  const Clock& clock() const override { return SystemClock::shared(); }
};

}  // namespace oblanto
