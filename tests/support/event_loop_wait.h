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
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

}  // namespace oblanto::testing
