// The network path from Qt's network information: its backend loads once the first window is
// shown, or a few seconds after the start when none is, and the first path follows.
#include <QCoreApplication>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>

#include "platform/network_path_monitor_qt.h"
#include "support/event_loop_wait.h"

namespace oblanto::testing {
namespace {

using namespace std::chrono_literals;

TEST(QtNetworkPathMonitor, DeliversTheFirstPathOnceAWindowIsShown) {
  QtNetworkPathMonitor monitor(24h);  // only the window can bring the backend in
  int paths = 0;
  monitor.start([&paths](const NetworkPath&) { ++paths; });
  QCoreApplication::processEvents();
  EXPECT_EQ(paths, 0) << "the path came before any window was shown";

  QWindow window;
  window.resize(64, 64);
  window.show();
  ASSERT_TRUE(spinUntil([&paths] { return paths > 0; }, 30000)) << "no path after the window was shown";
}

TEST(QtNetworkPathMonitor, DeliversTheFirstPathWithoutAWindow) {
  QtNetworkPathMonitor monitor(100ms);
  int paths = 0;
  monitor.start([&paths](const NetworkPath&) { ++paths; });
  ASSERT_TRUE(spinUntil([&paths] { return paths > 0; }, 30000)) << "no path without a window";
}

}  // namespace
}  // namespace oblanto::testing
