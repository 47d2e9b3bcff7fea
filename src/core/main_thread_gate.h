#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace oblanto {

// Calls onto the main thread from worker threads (the local API's route handlers, the heartbeat,
// the task handler, the downloads). At shutdown the main thread stops (joins) those very threads,
// and a busy main thread may not come round for long, so a plain blocking call could wait for
// ever: a call may be bounded, and close() (also run when the application is about to quit)
// releases every waiting caller; closed calls fail at once until reopen().
// Made on the main thread. It may be released on any thread (then its receiver is deleted later on
// the main thread), but only once no worker calls it any more.
class MainThreadGate {
 public:
  MainThreadGate();
  ~MainThreadGate();  // closes
  MainThreadGate(const MainThreadGate&) = delete;
  MainThreadGate& operator=(const MainThreadGate&) = delete;

  // Runs `body` on the main thread and returns once it has run (inline on the main thread).
  // False when the main thread did not take it within `wait` (when given), or the gate closed
  // first: then `body` never runs. Once taken, the body runs to its end before this returns.
  bool call(std::function<void()> body, std::optional<std::chrono::milliseconds> wait = std::nullopt);
  // Runs `start` on the main thread and waits until it calls `done` (from the main thread, now
  // or later); false when the gate closed first.
  bool callAndWait(std::function<void(std::function<void()> done)> start);
  // Queues `body` on the main thread without waiting; dropped once the gate has closed.
  void post(std::function<void()> body);

  // Any thread.
  void close();
  void reopen();
  bool closed() const;

 private:
  struct State;
  bool enter(std::function<void(std::function<void()> done)> start, std::optional<std::chrono::milliseconds> wait);

  std::shared_ptr<State> state_;
  std::unique_ptr<QObject> context_;
};

}  // namespace oblanto
