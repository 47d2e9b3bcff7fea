/*
 * Queues jobs under one mutex and runs them in posting order on a single worker thread. Posted and
 * finished jobs are counted; because the order is fixed, a waiter only needs the finished count to
 * reach the posted count it noted. Worker and waiters share one condition variable, hence
 * notify_all.
 */
#include "base/serial_executor.h"

#include <pthread.h>

namespace oblanto {

// worker_ is declared last, so the mutex, queue and counters exist before run() starts using them.
SerialExecutor::SerialExecutor(std::string name) : name_(std::move(name)), worker_([this] { run(); }) {}

SerialExecutor::~SerialExecutor() { stop(); }

void SerialExecutor::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    jobs_.push_back(std::move(job));
    ++posted_;
  }
  changed_.notify_all();
}

void SerialExecutor::postAndWait(std::function<void()> job) {
  if (isCurrent()) {
    job();
    return;
  }
  std::unique_lock lock(mutex_);
  if (stopping_) return;
  jobs_.push_back(std::move(job));
  // With 4 jobs posted before, mine is 5; the wait ends when done_ reaches 5, whatever is queued
  // later.
  const std::uint64_t mine = ++posted_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return done_ >= mine; });
}

void SerialExecutor::drain() {
  if (isCurrent()) return;
  std::unique_lock lock(mutex_);
  const std::uint64_t last = posted_;
  changed_.wait(lock, [&] { return done_ >= last; });
}

void SerialExecutor::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) {
    if (isCurrent()) worker_.detach();
    else worker_.join();
  }
}

void SerialExecutor::run() {
  // Linux refuses thread names longer than 15 characters.
  pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // stopping, and everything queued has run
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    try {
      job();
    } catch (...) {
      // A failing job must not stop the jobs after it.
    }
    lock.lock();
    ++done_;
    changed_.notify_all();
  }
}

}  // namespace oblanto
