#pragma once

// Waiting in a benchmark as the player's event loop waits.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace oblanto::bench {

// Asleep until something comes (a timer wakes the loop to check the bound): a loop spinning on
// the processor would compete with the threads and processes it waits for.
template <class Done>
bool waitUntil(Done done, int ms = 60000) {
  QElapsedTimer t;
  t.start();
  QTimer wake;
  wake.start(50);
  while (!done() && t.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  return done();
}

}  // namespace oblanto::bench
