// The whole heartbeat as the player services wire it, without playback, against the fake
// management server: real key, real requests over loopback, the real task handler, the server
// checking every signature with openssl.

#include "app/player_services.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <fstream>

#include "base/settings/settings.h"
#include "heartbeat/fake_server.h"
#include "heartbeat/hb_thread.h"
#include "heartbeat/qt_app.h"
#include "heartbeat/test_keys.h"
#include "support/polling_wait.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;
using oblanto::testing::FakeServer;
using oblanto::testing::ScopedEnv;
using oblanto::testing::TempDir;

std::vector<nlohmann::json> heartbeats(const FakeServer& server) {
  std::vector<nlohmann::json> out;
  for (auto& r : server.requests())
    if (r["path"] == "/1.0/heartbeat") out.push_back(r);
  return out;
}

TEST(HeartbeatEndToEnd, SignedBeatsAdoptedIntervalDeltaTasksAndAServerRestart) {
  oblanto::testing::qtApp();
  TempDir home;
  ScopedEnv env("OBLANTO_HOME", home.path().string());
  ScopedEnv managed("OBLANTO_MANAGED_CONFIG", (home / "managed.json").string());
  {
    std::ofstream(home / "managed.json") << R"({"MDMSerial":"E2E-SERIAL"})";
    std::filesystem::permissions(home / "managed.json", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  FakeServer server(home / "server");
  const nlohmann::json task = {{"uuid", "t-1"}, {"tasktype", "nosuchtask"}, {"taskdone", 0}, {"date", 1.0}};
  server.setAnswers(nlohmann::json::array(
      {{{"payload", {{"registration_status", 1}, {"heartbeat_frequency", 1}, {"tasks", {task}}}}},
       {{"payload", {{"registration_status", 1}, {"heartbeat_frequency", 1}, {"tasks", {task}}}}}}));
  settings::serverHost.set(server.baseUrl());
  oblanto::testing::preparedKeyFolder(home / "config" / "keys");

  PlayerServices services;
  services.startHeartbeat(nullptr);
  // With the server's 1 s the beats follow each other quickly; at the default 30 s this would
  // not finish within the bound.
  ASSERT_TRUE(testing::sleepUntil([&] { return heartbeats(server).size() >= 3; }, 20s)) << heartbeats(server).size();
  auto beats = heartbeats(server);
  for (const auto& b : beats) {
    EXPECT_TRUE(b["verified"].get<bool>()) << b.dump();
    EXPECT_EQ(b["login"], "E2E-SERIAL");
  }
  EXPECT_EQ(beats[0]["heartbeat"]["delta"], false);
  EXPECT_EQ(beats[1]["heartbeat"]["delta"], true);
  EXPECT_TRUE(beats[0]["heartbeat"].contains("advancedLogging"));
  EXPECT_FALSE(beats[1]["heartbeat"].contains("advancedLogging"));  // unchanged: not sent again
  EXPECT_TRUE(beats[1]["heartbeat"].contains("last_heartbeat_size"));
  EXPECT_TRUE(settings::playerisRegistered.get());
  // The task was handed to the task handler, which reported it; the report came with a beat.
  EXPECT_TRUE(testing::sleepUntil(
      [&] {
        for (const auto& b : heartbeats(server))
          if (b["heartbeat"]["tasks"].contains("t-1")) return true;
        return false;
      },
      20s));

  const int port = server.port();
  server.stop();
  ASSERT_TRUE(services.heartbeat());
  ASSERT_TRUE(testing::sleepUntil([&] { return services.heartbeat()->heartbeatOfflineSince().has_value(); }, 20s));
  const std::size_t before = heartbeats(server).size();
  server.start(port);
  ASSERT_TRUE(testing::sleepUntil([&] { return heartbeats(server).size() >= before + 2; }, 20s));
  beats = heartbeats(server);
  EXPECT_EQ(beats[before]["heartbeat"]["delta"], false);  // full again after the outage
  EXPECT_TRUE(beats[before]["verified"].get<bool>());
  EXPECT_TRUE(testing::sleepUntil([&] { return !services.heartbeat()->heartbeatOfflineSince().has_value(); }, 20s));
  services.stop();
}

// A reconfiguration that switches the receiver watch on has the player look at the setting at
// once, on the main thread.
TEST(HeartbeatEndToEnd, AReconfigurationLooksAtTheReceiverSettingAtOnce) {
  QCoreApplication& app = oblanto::testing::qtApp();
  TempDir home;
  ScopedEnv env("OBLANTO_HOME", home.path().string());
  ScopedEnv managed("OBLANTO_MANAGED_CONFIG", (home / "none.json").string());
  FakeServer server(home / "server");
  const nlohmann::json task = {{"uuid", "r-1"},
                               {"tasktype", "playerreconfiguration"},
                               {"taskdone", 0},
                               {"date", 1.0},
                               {"definition", {{"airserverEnabled", true}}}};
  server.setAnswers(nlohmann::json::array({{{"payload", {{"registration_status", 1}, {"tasks", {task}}}}}}));
  settings::serverHost.set(server.baseUrl());
  oblanto::testing::preparedKeyFolder(home / "config" / "keys");

  PlayerServices services;
  std::vector<bool> seen;  // the setting as each check found it
  services.setReceiverCheck([&] {
    EXPECT_EQ(QThread::currentThread(), app.thread());
    seen.push_back(settings::airserver.get());
  });
  services.startHeartbeat(nullptr);
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (seen.empty() && std::chrono::steady_clock::now() < end)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(seen, std::vector<bool>{true});
  services.stop();
}

}  // namespace
}  // namespace oblanto
