#include "monitoring/hb_monitoring_handler.h"

#include <gtest/gtest.h>

#include "monitoring/model/hb_cloud_monitoring_helper.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;
using oblanto::testing::ScopedEnv;
using oblanto::testing::TempDir;

class MonitoringHandler : public ::testing::Test {
 protected:
  TempDir home_;
  ScopedEnv env_{"OBLANTO_HOME", home_.path().string()};
  ScopedEnv managed_{"OBLANTO_MANAGED_CONFIG", (home_ / "managed.json").string()};
  ManualClock clock_{TimePoint{std::chrono::milliseconds(1797415200123)}};
  HBCloudMonitoringHelper sessions_{clock_};
  PayloadStore store_;
  HBMonitoringHandler handler_{clock_, sessions_, store_};
};

TEST_F(MonitoringHandler, FullSectionThenOnlyChangesAfterAVerifiedHeartbeat) {
  auto first = handler_.getPayload();
  EXPECT_EQ(first["timenow"], 1797415200123);
  for (const char* key : {"advancedLogging", "login", "player_api_version", "player_bundle_identifier",
                          "runtime_player", "monitoring_enabled", "monitoring_until", "playOnStart"})
    EXPECT_TRUE(first.contains(key)) << key;
  EXPECT_FALSE(first.contains("last_heartbeat_size"));  // first appears in the second heartbeat
  EXPECT_EQ(first["monitoring_until"], -1.0);
  EXPECT_FALSE(store_.snapshot().contains("timenow"));  // only the copy holds it

  handler_.recordHeartbeat(1234, 0.25);
  handler_.resetChangedValues();  // the verified answer
  store_.setDeltaMode(true);
  clock_.advance(30s);
  auto second = handler_.getPayload();
  EXPECT_EQ(second["last_heartbeat_size"], 1234);
  EXPECT_EQ(second["last_heartbeat_latency"], 0.25);
  EXPECT_TRUE(second.contains("runtime_player"));  // changes with every refresh
  EXPECT_FALSE(second.contains("advancedLogging"));
  EXPECT_FALSE(second.contains("login"));
  EXPECT_EQ(second["timenow"], 1797415230123);

  sessions_.addSession({"t1", clock_.now() + 60s, false, 5.0});
  auto third = handler_.getPayload();
  EXPECT_EQ(third["monitoring_enabled"], true);
  EXPECT_NEAR(third["monitoring_until"].get<double>(), 1797415290.123, 1e-3);

  store_.setDeltaMode(false);  // a failed heartbeat: everything again
  auto full = handler_.getPayload();
  EXPECT_TRUE(full.contains("advancedLogging"));
  EXPECT_TRUE(full.contains("login"));
}

}  // namespace
}  // namespace oblanto
