#pragma once

// What the benchmarks that draw on an X display share: how long each run lasts, an event loop run
// for a while, and the application object they draw with.

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <cstdlib>

namespace oblanto::bench {

// Seconds of each measured run: OBLANTO_BENCH_SECONDS, else 60.
inline int seconds() {
  const char* s = std::getenv("OBLANTO_BENCH_SECONDS");
  const int n = s != nullptr ? std::atoi(s) : 0;
  return n > 0 ? n : 60;
}

// Runs the event loop, sleeping while nothing happens.
inline void runFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The application object of a benchmark, drawing on the X display when there is one; kept to the
// end of the process, since Qt's own statics go first at exit.
inline QGuiApplication* startGuiApplication(char* name) {
  if (std::getenv("DISPLAY") != nullptr) setenv("QT_QPA_PLATFORM", "xcb", 1);
  static int argc = 1;
  static char* argv[] = {name, nullptr};
  return new QGuiApplication(argc, argv);
}

}  // namespace oblanto::bench
