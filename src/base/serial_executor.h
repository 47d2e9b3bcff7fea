#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace oblanto {

// Runs jobs one after another, in the order they were posted, on one worker thread of its own:
// the actor of the collectors and handlers. Jobs posted after stop() are dropped.
class SerialExecutor {
 public:
  explicit SerialExecutor(std::string name = "serial");
  ~SerialExecutor();  // runs what is queued, then stops
  SerialExecutor(const SerialExecutor&) = delete;
  SerialExecutor& operator=(const SerialExecutor&) = delete;

  void post(std::function<void()> job);
  // Posts the job and waits for it. Must not be called from the executor's own thread.
  void postAndWait(std::function<void()> job);
  // Waits until every job posted so far has run.
  void drain();
  void stop();

  bool isCurrent() const { return std::this_thread::get_id() == worker_.get_id(); }

 private:
  void run();

  std::string name_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;
  std::uint64_t posted_ = 0;
  std::uint64_t done_ = 0;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace oblanto
