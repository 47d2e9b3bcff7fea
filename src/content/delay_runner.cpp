/*
 * Runs delayed jobs one at a time on a single thread, in order of their due times. after() files a
 * job under its due time and wakes the loop in run(), which sleeps until the first entry is due,
 * takes it out and calls it. A long job holds up those behind it, and jobs still waiting at
 * destruction are dropped without running.
 */
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "content/download_hooks.h"

namespace oblanto {

namespace {

// One thread sleeping until the earliest job is due.
class ThreadDelayRunner final : public DelayRunner {
 public:
  ThreadDelayRunner() : thread_([this] { run(); }) {}
  ~ThreadDelayRunner() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  void after(std::chrono::milliseconds delay, std::function<void()> job) override {
    {
      std::lock_guard lock(mutex_);
      jobs_.emplace(std::chrono::steady_clock::now() + delay, std::move(job));
    }
    changed_.notify_all();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (jobs_.empty()) {
        changed_.wait(lock);
        continue;
      }
      auto due = jobs_.begin()->first;
      if (std::chrono::steady_clock::now() < due) {
        changed_.wait_until(lock, due);
        continue;
      }
      auto job = std::move(jobs_.begin()->second);
      jobs_.erase(jobs_.begin());
      // The lock is free while the job runs, so a job can call after() itself without a deadlock.
      lock.unlock();
      job();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> jobs_;
  bool stopping_ = false;
  // Must stay the last member: the thread starts in the constructor and at once uses the members
  // above.
  std::thread thread_;
};

}  // namespace

DelayRunner& DelayRunner::shared() {
  static ThreadDelayRunner runner;
  return runner;
}

}  // namespace oblanto
