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

// Every reading of the backend: a working path always has an interface type.
TEST(QtNetworkPathMonitor, AReadingGivesItsPath) {
  using R = QNetworkInformation::Reachability;
  using M = QNetworkInformation::TransportMedium;
  using S = NetworkPath::Status;
  using T = NetworkPath::InterfaceType;
  struct Case {
    R reachability;
    M medium;
    NetworkPath path;
  } cases[] = {
      {R::Online, M::Ethernet, {S::satisfied, T::wiredEthernet}},
      {R::Online, M::WiFi, {S::satisfied, T::wifi}},
      {R::Site, M::Cellular, {S::satisfied, T::cellular}},
      {R::Online, M::Unknown, {S::satisfied, T::other}},
      {R::Site, M::Bluetooth, {S::satisfied, T::other}},
      {R::Local, M::Ethernet, {S::unsatisfied, std::nullopt}},
      {R::Disconnected, M::Unknown, {S::unsatisfied, std::nullopt}},
      {R::Unknown, M::WiFi, {S::requiresConnection, std::nullopt}},
  };
  for (const auto& c : cases) {
    const NetworkPath path = QtNetworkPathMonitor::pathOf(c.reachability, c.medium);
    EXPECT_EQ(path, c.path) << int(c.reachability) << " " << int(c.medium);
  }
}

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
