/*
 * Checks with a clock that stands still which sessions HBCloudMonitoringHelper keeps, seen through
 * its heartbeat frequency, session list and screenshot flag.
 */
#include "monitoring/model/hb_cloud_monitoring_helper.h"

#include <gtest/gtest.h>

namespace oblanto {
namespace {

using namespace std::chrono_literals;

// A session lasts while its end lies ahead: one that ends now is over.
TEST(CloudMonitoringSessions, ASessionEndingNowOrEarlierIsRemoved) {
  struct Case {
    std::chrono::milliseconds untilFromNow;
    bool kept;
  } cases[] = {{-1000ms, false}, {0ms, false}, {1ms, true}, {60000ms, true}};
  ManualClock clock{TimePoint{std::chrono::milliseconds(1797415200123)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.untilFromNow.count());
    HBCloudMonitoringHelper sessions(clock, 60.0);
    sessions.addSession({"t1", clock.now() + c.untilFromNow, true, 5.0});
    EXPECT_EQ(sessions.currentHeartbeatFrequency(), c.kept ? 5.0 : 60.0);
    EXPECT_EQ(sessions.monitoringSessions().size(), c.kept ? 1u : 0u);
    // Here removeExpiredSessions() is called outright, while the checks above expect an expired
    // session to be gone without that call.
    sessions.addSession({"t2", clock.now() + c.untilFromNow, true, 5.0});
    sessions.removeExpiredSessions();
    EXPECT_EQ(sessions.shouldScreenshot(), c.kept);
  }
}

}  // namespace
}  // namespace oblanto
