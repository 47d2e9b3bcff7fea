#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace oblanto::testing {

// Runs the event loop until `done` answers true or `ms` have passed (a generous bound, not a
// timing check); answers whether `done` was reached.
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

}  // namespace oblanto::testing
