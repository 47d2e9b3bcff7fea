#pragma once

// Bounded waits that keep the Qt event loop running (generous bounds, not timing checks). Each
// answers whether the condition was reached.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <functional>

#include "support/polling_wait.h"

namespace oblanto::testing {

// Runs the event loop until `done` answers true or `ms` have passed, looking again after every
// round of events, so a test follows each change as it comes.
inline bool spinUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Runs the event loop for `ms`.
inline void spinFor(int ms) {
  spinUntil([] { return false; }, ms);
}

// Runs the event loop until `condition` holds or `limit` has passed, resting a few milliseconds
// between looks: for work done elsewhere (a server's threads, the heartbeat, another process),
// which keeps the processor meanwhile.
template <class Condition>
bool pollUntil(Condition condition, std::chrono::milliseconds limit) {
  return detail::poll(condition, limit, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); });
}

}  // namespace oblanto::testing
