/*
 * Simulates timers on a clock that stands still until a test advances it. Each timer handed out is
 * only an id and a reference back to the source, where its state lives in a table. Starting or
 * stopping edits that entry; advancing repeatedly picks the earliest due entry, sets the clock to
 * its due time and runs its action.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>

#include "app/timer_source.h"

namespace oblanto::testing {

// Timers that fire only when the test moves time on; each fires at its own due time, in order.
class ManualTimerSource final : public TimerSource {
 public:
  explicit ManualTimerSource(TimePoint start = TimePoint{} + std::chrono::hours(24 * 365 * 50)) : clock_(start) {}

  std::unique_ptr<AppTimer> createTimer(std::function<void()> action) override {
    const int id = nextId_++;
    entries_[id].action = std::move(action);
    return std::make_unique<Timer>(*this, id);
  }
  const Clock& clock() const override { return clock_; }

  // Moves the time on by `d`, firing the timers that come due on the way (bounded in count).
  void advance(std::chrono::milliseconds d) {
    const TimePoint target = clock_.now() + d;
    for (int fired = 0; fired < 100000; ++fired) {
      Entry* next = nullptr;
      for (auto& [id, entry] : entries_) {
        // An entry due exactly at the target still fires.
        if (!entry.active || entry.due > target) continue;
        // Timers due at the same moment fire in the order they were armed.
        if (!next || entry.due < next->due || (entry.due == next->due && entry.sequence < next->sequence)) {
          next = &entry;
        }
      }
      if (!next) break;
      clock_.set(next->due);
      if (next->repeating) {
        // Rearmed from its due time and before the action runs, so the action can still stop it.
        // With a 10 ms interval, advancing 25 ms fires at 10 and 20 and leaves it due at 30.
        next->due += next->interval;
        next->sequence = nextSequence_++;
      } else {
        next->active = false;
      }
      auto action = next->action;  // the action may destroy its timer
      action();
    }
    clock_.set(target);
  }

  int activeTimers() const {
    int count = 0;
    for (const auto& [id, entry] : entries_) count += entry.active ? 1 : 0;
    return count;
  }

 private:
  struct Entry {
    std::function<void()> action;
    bool active = false;
    bool repeating = false;
    std::chrono::milliseconds interval{0};
    TimePoint due;
    std::uint64_t sequence = 0;
  };

  class Timer final : public AppTimer {
   public:
    Timer(ManualTimerSource& source, int id) : source_(source), id_(id) {}
    // Erases its entry, so the source must outlive its timers.
    ~Timer() override { source_.entries_.erase(id_); }
    void start(std::chrono::milliseconds interval, bool repeating) override {
      Entry& e = source_.entries_[id_];
      e.active = true;
      // A repeating timer with no interval would stay due at the same instant and hold time still,
      // so it fires once.
      e.repeating = repeating && interval.count() > 0;
      e.interval = interval;
      e.due = source_.clock_.now() + interval;
      e.sequence = source_.nextSequence_++;
    }
    void stop() override { source_.entries_[id_].active = false; }
    bool isActive() const override { return source_.entries_.at(id_).active; }

   private:
    ManualTimerSource& source_;
    int id_;
  };

  ManualClock clock_;
  std::map<int, Entry> entries_;
  int nextId_ = 1;
  std::uint64_t nextSequence_ = 0;
};

}  // namespace oblanto::testing
