#pragma once

#include <chrono>
#include <functional>
#include <memory>

class QObject;

namespace oblanto {

// The route handlers' way onto the main thread: a call waits a bounded time for the main thread
// to take it, and close() releases every waiting caller, so neither a busy main thread nor the
// player's shutdown leaves a server thread waiting for ever. Made on the main thread.
class MainThreadCall {
 public:
  MainThreadCall();
  ~MainThreadCall();  // closes
  MainThreadCall(const MainThreadCall&) = delete;
  MainThreadCall& operator=(const MainThreadCall&) = delete;

  // Runs `body` on the main thread and returns once it has run (inline on the main thread).
  // False when the main thread did not take it within `wait`, or the call is closed: then `body`
  // never runs. Once taken, the body runs to its end before this returns.
  bool run(std::function<void()> body, std::chrono::milliseconds wait);
  // Queues `body` on the main thread without waiting; dropped once closed.
  void post(std::function<void()> body);

  // Any thread. Closed calls fail at once until reopen().
  void close();
  void reopen();

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::unique_ptr<QObject> context_;
};

}  // namespace oblanto
