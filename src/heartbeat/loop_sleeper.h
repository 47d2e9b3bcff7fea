#pragma once

// How the heartbeat loop waits between cycles. The real one waits on a condition variable; tests
// use one that moves a manual clock instead, so that no test waits for time to pass.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace oblanto {

enum class WakeReason { elapsed, woken, stopped };

class LoopSleeper {
 public:
  virtual ~LoopSleeper() = default;
  // Returns when the time has passed, wake() was called (also before this call), or stop().
  virtual WakeReason sleepFor(std::chrono::milliseconds duration) = 0;
  virtual void wake() = 0;
  virtual void stop() = 0;
};

class ConditionSleeper final : public LoopSleeper {
 public:
  WakeReason sleepFor(std::chrono::milliseconds duration) override {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, duration, [this] { return woken_ || stopped_; });
    if (stopped_) return WakeReason::stopped;
    if (woken_) {
      woken_ = false;
      return WakeReason::woken;
    }
    return WakeReason::elapsed;
  }
  void wake() override {
    std::lock_guard lock(mutex_);
    woken_ = true;
    changed_.notify_all();
  }
  void stop() override {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool woken_ = false;
  bool stopped_ = false;
};

}  // namespace oblanto
