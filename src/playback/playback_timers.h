#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "base/model/clock.h"

namespace oblanto {

// One-shot timers and queued tasks of playback, all on the main thread, read against one clock.
// Production uses Qt timers over the system clock; tests and headless runs use ManualPlaybackTimers,
// which fire only when time is moved on by hand.
class PlaybackTimers {
 public:
  using Id = std::uint64_t;

  virtual ~PlaybackTimers() = default;
  virtual const Clock& clock() const = 0;
  // Fires `callback` once, `delay` from now (a negative delay counts as 0).
  virtual Id start(std::chrono::milliseconds delay, std::function<void()> callback) = 0;
  // Does nothing for a timer that already fired or was cancelled.
  virtual void cancel(Id id) = 0;
  virtual std::optional<TimePoint> fireTime(Id id) const = 0;

  // A task that runs after the caller returns.
  Id post(std::function<void()> task) { return start(std::chrono::milliseconds(0), std::move(task)); }
  TimePoint now() const { return clock().now(); }
};

class QtPlaybackTimers final : public PlaybackTimers {
 public:
  explicit QtPlaybackTimers(const Clock& clock = SystemClock::shared());
  ~QtPlaybackTimers() override;
  const Clock& clock() const override { return clock_; }
  Id start(std::chrono::milliseconds delay, std::function<void()> callback) override;
  void cancel(Id id) override;
  std::optional<TimePoint> fireTime(Id id) const override;

 private:
  struct Pending;
  const Clock& clock_;
  Id nextId_ = 1;
  std::map<Id, std::unique_ptr<Pending>> pending_;
};

// Timers over a ManualClock. advanceTo() fires every due timer in time order (ties in start
// order), setting the clock to each fire time first; tasks posted by a callback run in the same
// call when they are due.
class ManualPlaybackTimers final : public PlaybackTimers {
 public:
  explicit ManualPlaybackTimers(TimePoint start = TimePoint{});
  const Clock& clock() const override { return clock_; }
  ManualClock& manualClock() { return clock_; }
  Id start(std::chrono::milliseconds delay, std::function<void()> callback) override;
  void cancel(Id id) override;
  std::optional<TimePoint> fireTime(Id id) const override;

  // Runs what is due now (posted tasks included). Returns the number of callbacks run.
  std::size_t runDue();
  std::size_t advanceTo(TimePoint t);
  template <class Rep, class Period>
  std::size_t advance(std::chrono::duration<Rep, Period> d) {
    return advanceTo(clock_.now() + std::chrono::duration_cast<TimePoint::duration>(d));
  }
  std::optional<TimePoint> nextFireTime() const;
  std::size_t pendingCount() const { return timers_.size(); }

 private:
  struct Entry {
    TimePoint at;
    std::function<void()> callback;
  };
  ManualClock clock_;
  Id nextId_ = 1;
  std::map<Id, Entry> timers_;
};

}  // namespace oblanto
