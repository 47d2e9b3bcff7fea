#pragma once

#include <QCoreApplication>

namespace oblanto::testing {

// The one application object that Qt Network needs, made on first use on the test's main thread.
inline QCoreApplication& qtApp() {
  static int argc = 1;
  static char name[] = "heartbeat-tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

}  // namespace oblanto::testing
