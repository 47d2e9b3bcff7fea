#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace oblanto {

// Calls onto the main thread from the worker threads of the heartbeat, the task handler and the
// downloads. At shutdown the main thread stops (joins) those very threads, so a plain blocking
// call could wait for ever; close() (also run when the application is about to quit) releases
// every waiting caller, and later calls do nothing.
// Made on the main thread. It may be released on any thread (then its receiver is deleted later on
// the main thread), but only once no worker calls it any more.
class MainThreadGate {
 public:
  MainThreadGate();
  ~MainThreadGate();  // closes
  MainThreadGate(const MainThreadGate&) = delete;
  MainThreadGate& operator=(const MainThreadGate&) = delete;

  // Runs `body` on the main thread and returns when it has run: true, or false when the gate
  // closed first (then `body` never runs). Inline when called on the main thread.
  bool call(const std::function<void()>& body);
  // Runs `start` on the main thread and waits until it calls `done` (from the main thread, now
  // or later); false when the gate closed first.
  bool callAndWait(const std::function<void(std::function<void()> done)>& start);
  // Queues `body` on the main thread without waiting; dropped once the gate has closed.
  void post(std::function<void()> body);

  // On the main thread (or once no caller waits).
  void close();
  bool closed() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::unique_ptr<QObject> context_;
};

}  // namespace oblanto
