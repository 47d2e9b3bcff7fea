// The player's controller reloading its advertising set-up from the setting "appMetaData", one
// change after another as the server's app-settings tasks make them: which configurations leave
// the apps and the VIOOH client as they are, which replace the client (the old one cancelled
// first), and which install or remove apps. The exchange's hosts are on loopback ports nobody
// listens on, so a client's manifest request fails at once.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>

#include <nlohmann/json.hpp>

#include "app/main_play_control_adapter.h"
#include "base/settings/settings.h"
#include "core/volume/volume_state.h"
#include "playback/main_play_control.h"
#include "programmatic/viooh_app.h"
#include "support/event_loop_wait.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

json viooh(const std::string& asset) {
  return {{"adserverURL", "http://127.0.0.1:9/manifest/{{advertising.viooh.market}}"},
          {"biddingUrl", "http://127.0.0.1:9/v1/players/creative"},
          {"proofOfPlayUrl", "http://127.0.0.1:9/v1/events/pops/{{advertising.viooh.market}}"},
          {"assetId", asset},
          {"market", "DE"},
          {"biddingApiKey", "bid-key"},
          {"proofOfPlayApiKey", "pop-key"}};
}

TEST(AdvertisingSettings, EachChangeKeepsReplacesOrRemovesWhatItNames) {
  testing::TempDir dir;
  testing::ScopedEnv home("OBLANTO_HOME", dir.path().string());
  // The managed configuration gives the hosts of a client whose settings name none.
  std::ofstream(dir.path() / "managed.json") << json{{"viooh.biddingBase", "http://127.0.0.1:9"}}.dump();
  std::filesystem::permissions(dir.path() / "managed.json",
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  testing::ScopedEnv managed("OBLANTO_MANAGED_CONFIG", (dir.path() / "managed.json").string());
  settings::appMetaData.set(json::object());
  VolumeState volume;
  MainPlayControlAdapter adapter(volume);
  MainPlayControl& control = adapter.control();

  enum class Client { none, kept, replaced };
  struct Case {
    const char* name;
    json appMetaData;
    Client client;
    std::optional<std::string> assetId;  // the new client's; none: it has none
    bool enabled = false;
    std::vector<std::string> apps;
  };
  json halfViooh = viooh("ASSET-2");
  halfViooh["assetId"] = 42;  // no text: missing
  json managedViooh = {{"assetId", "ASSET-3"}, {"biddingApiKey", "k"}, {"proofOfPlayApiKey", "p"}};
  const json app = {{"playlistUrl", "http://127.0.0.1:9/playlist.json"}, {"useWebproxy", false}};
  const Case cases[] = {
      {"no settings at all", json::object(), Client::none, std::nullopt, false, {}},
      {"\"advertising\" no map", {{"advertising", "on"}}, Client::none, std::nullopt, false, {}},
      {"a VIOOH client", {{"advertising", {{"viooh", viooh("ASSET-1")}}}}, Client::replaced, "ASSET-1", true, {}},
      {"an asset id that is no text",
       {{"advertising", {{"viooh", halfViooh}}}},
       Client::replaced,
       std::nullopt,
       false,
       {}},
      {"hosts from the managed configuration",
       {{"advertising", {{"viooh", managedViooh}}}},
       Client::replaced,
       "ASSET-3",
       true,
       {}},
      {"the exchange's test identity",
       {{"advertising", {{"viooh", viooh("MO_INTEGRATIONS_TEST_A")}}}},
       Client::replaced,
       "MO_INTEGRATIONS_TEST_A",
       true,
       {}},
      {"an app without \"viooh\"",
       {{"advertising", {{"demoapp", app}}}},
       Client::kept,
       std::nullopt,
       false,
       {"demoapp"}},
      {"another app and a client",
       {{"advertising", {{"shop", app}, {"viooh", viooh("ASSET-4")}}}},
       Client::replaced,
       "ASSET-4",
       true,
       {"shop"}},
      {"\"advertising\" missing", {{"other", 1}}, Client::kept, std::nullopt, false, {"shop"}},
      {"an app that is no map, \"viooh\" no object",
       {{"advertising", {{"shop", "x"}, {"viooh", "off"}}}},
       Client::replaced,
       std::nullopt,
       false,
       {"shop"}},
      {"an empty map", {{"advertising", json::object()}}, Client::kept, std::nullopt, false, {}},
  };
  std::shared_ptr<VioohApp> before;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LogLines log;
    settings::appMetaData.set(c.appMetaData);
    adapter.loadAdvertisingSettings();
    if (c.client == Client::replaced) {
      ASSERT_TRUE(testing::pollUntil([&] { return VioohApp::of(control) && VioohApp::of(control) != before; }, 60s));
      const auto now = VioohApp::of(control);
      EXPECT_TRUE(!before || before->canceled()) << "the old client was cancelled first";
      EXPECT_EQ(now->settings().assetId, c.assetId);
      EXPECT_EQ(now->enabled(), c.enabled);
      EXPECT_EQ(now->settings().biddingUrl, "http://127.0.0.1:9/v1/players/creative");
      EXPECT_TRUE(c.enabled || testing::pollUntil(
                                   [&] { return log.count("VIOOH: no bids are sent: the settings lack") == 1; }, 60s));
      before = now;
    } else {
      // Whatever a load would make has come by the time a few turns have passed.
      testing::pollUntil([] { return false; }, 200ms);
      EXPECT_EQ(VioohApp::of(control), before);
      EXPECT_TRUE(!before || !before->canceled());
    }
    EXPECT_EQ(adapter.advertisingApps().names(), c.apps);
    EXPECT_EQ(adapter.advertisingAppsEmpty(), c.apps.empty());
    EXPECT_EQ(log.count("bid-key"), 0) << "no key is logged";
    EXPECT_EQ(log.count("pop-key"), 0);
  }

  // Loads in quick succession make one client, from the last.
  settings::appMetaData.set({{"advertising", {{"viooh", viooh("ASSET-5")}}}});
  adapter.loadAdvertisingSettings();
  settings::appMetaData.set({{"advertising", {{"viooh", viooh("ASSET-6")}}}});
  adapter.loadAdvertisingSettings();
  ASSERT_TRUE(testing::pollUntil(
      [&] { return VioohApp::of(control) && VioohApp::of(control)->settings().assetId == "ASSET-6"; }, 60s));
  const auto last = VioohApp::of(control);
  testing::pollUntil([] { return false; }, 200ms);
  EXPECT_EQ(VioohApp::of(control), last) << "no client of the older load comes after it";
}

}  // namespace
}  // namespace oblanto
