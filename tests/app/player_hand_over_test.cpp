// The hand-over as the player services wire it to the player's own controller: the selected peer
// screen in the content's template data, and a new touchpad size from the server's Flingo
// settings (a real heartbeat against the fake management server).

#include <gtest/gtest.h>

#include <chrono>

#include "app/main_play_control_adapter.h"
#include "app/player_services.h"
#include "base/settings/settings.h"
#include "groups/drawing/model/drawing_vars.h"
#include "groups/flingo_hub.h"
#include "heartbeat/fake_server.h"
#include "heartbeat/test_keys.h"
#include "playback/main_play_control.h"
#include "support/event_loop_wait.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;

// The variables are set before a test body makes its PlayerServices. No test here writes
// none.json, so a managed configuration of the machine cannot change the results.
class PlayerHandOver : public ::testing::Test {
 protected:
  testing::TempDir home_;
  testing::ScopedEnv homeEnv_{"OBLANTO_HOME", home_.path().string()};
  testing::ScopedEnv managed_{"OBLANTO_MANAGED_CONFIG", (home_.path() / "none.json").string()};
};

TEST_F(PlayerHandOver, TemplatesReadTheSelectedPeerScreenUnderFlingo) {
  PlayerServices services;
  auto made = services.makeControl();
  MainPlayControl& control = static_cast<MainPlayControlAdapter&>(*made).control();
  ASSERT_NE(services.flingoHub(), nullptr);
  // The default of 1 is not null, so this passes only if the key is present and holds null; a
  // missing key would fail.
  EXPECT_TRUE(control.mustacheData().value("flingo", nlohmann::json(1)).is_null()) << "none selected";

  ScreenModel lobby;
  lobby.ip = "10.1.2.3";
  lobby.name = "Lobby";
  lobby.type = PlayerType::macOs;
  services.flingoHub()->setSelectedFlingoScreen(lobby);
  // The hostname and serial number were never set, yet their keys are there with null: a template
  // finds the same five keys for every screen.
  EXPECT_EQ(control.mustacheData()["flingo"], (nlohmann::json{{"ip", "10.1.2.3"},
                                                              {"hostname", nullptr},
                                                              {"name", "Lobby"},
                                                              {"type", "macos_player"},
                                                              {"serial", nullptr}}));
  // Has no name, unlike the screen before it. If the new selection were merged into the old one,
  // "Lobby" would still show below.
  ScreenModel hall;
  hall.ip = "10.1.2.4";
  hall.hostname = "hall.local";
  services.flingoHub()->setSelectedFlingoScreen(hall);
  EXPECT_EQ(control.mustacheData()["flingo"]["ip"], "10.1.2.4");
  EXPECT_EQ(control.mustacheData()["flingo"]["hostname"], "hall.local");
  EXPECT_TRUE(control.mustacheData()["flingo"]["name"].is_null()) << "nothing of the screen before";
  services.flingoHub()->setSelectedFlingoScreen(std::nullopt);
  EXPECT_TRUE(control.mustacheData()["flingo"].is_null());
}

TEST_F(PlayerHandOver, TheServersTouchpadSizeShowsAtOnceWhileTheRemoteIsClosed) {
  testing::FakeServer server(home_.path() / "server");
  // The task carries only an address. The heartbeat's answer lists f-1, the task fetches
  // /flingo.json from this same server, and flingo_mini true in that second answer is what should
  // turn the touchpad state from default_ to minimized.
  const nlohmann::json task = {{"uuid", "f-1"},
                               {"tasktype", "updateflingosettings"},
                               {"taskdone", 0},
                               {"date", 1.0},
                               {"definition", {{"url", server.baseUrl() + "/flingo.json"}}}};
  // The settings are fetched with a signed POST.
  server.setAnswers(
      nlohmann::json::array({{{"payload", {{"registration_status", 1}, {"tasks", {task}}}}}}),
      {{"routes", {{"/flingo.json", {{{"json", {{"flingo_type", "controller"}, {"flingo_mini", true}}}}}}}}});
  // The host and the key are both in place before the heartbeat starts, since its first request
  // needs them.
  settings::serverHost.set(server.baseUrl());
  testing::preparedKeyFolder(home_.path() / "config" / "keys");

  PlayerServices services;
  auto made = services.makeControl();
  FlingoHub* hub = services.flingoHub();
  ASSERT_NE(hub, nullptr);
  EXPECT_EQ(hub->drawingVars().touchpadState(), TouchpadState::default_);
  // The heartbeat works on a thread of its own, so the result is polled for. No remote is opened
  // in this test: the hub's state has to change without one.
  services.startHeartbeatThread();
  EXPECT_TRUE(testing::pollUntil([&] { return hub->drawingVars().touchpadState() == TouchpadState::minimized; }, 60s));
  // The size is also written to the settings, not just to the hub's state in memory.
  EXPECT_TRUE(settings::flingoTouchpadMinimized.get());
  services.stop();
}

}  // namespace
}  // namespace oblanto
