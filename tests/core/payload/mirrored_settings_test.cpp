/*
 * Checks that the player's settings and values of the managed configuration reach the payload
 * store under their payload keys. The tests set values, call refresh() and read a snapshot, as
 * building MirroredSettings writes nothing. Environment variables point the configuration at a
 * temporary folder. Whether a refresh repeats unchanged values depends on the store's delta mode.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "base/settings/settings.h"
#include "core/payload/mirrored_settings.h"
#include "platform/identity/platform_identity.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using nlohmann::json;

class MirroredSettingsTest : public ::testing::Test {
 protected:
  // The order of these members matters: the variables take their paths from home, and platform
  // takes its path from root, so both folders come first.
  testing::TempDir home;
  testing::TempDir root;
  testing::ScopedEnv envHome{"OBLANTO_HOME", home.path().string()};
  testing::ScopedEnv envManaged{"OBLANTO_MANAGED_CONFIG", (home.path() / "managed.json").string()};
  LinuxPlatformIdentity platform{root.path()};
  PayloadStore store;

  void manage(const std::string& text) const {
    // The stream is a temporary, so the text is written out and the file closed before chmod runs.
    // The mode is set outright because that of a new file depends on the process's umask.
    std::ofstream(home.path() / "managed.json") << text;
    chmod((home.path() / "managed.json").c_str(), 0644);
  }
};

TEST_F(MirroredSettingsTest, EverySettingUnderItsPayloadKeyAndConversion) {
  settings::volumeLevel.set(0.35f);
  settings::menuSize.set(1.5);
  settings::advancedLogging.set(true);
  settings::webservices_enabled.set(true);
  settings::onWebsiteError.set("fallback");
  settings::activateGeolocation.set(true);
  settings::playOnStart.set("LAST");
  settings::airserver.set(true);
  settings::hasCommandProxy.set("10.0.0.5");
  manage(R"({"MDMSerial": "S-1", "MDMHost": "mdm.example.net", "MDMUDID": "U-1"})");

  MirroredSettings mirrored(store, platform);
  EXPECT_EQ(store.snapshot(), json::object()) << "first values are not published";
  mirrored.refresh();
  const auto payload = store.snapshot();
  // The setting is a fraction and the payload a percentage: 0.35 becomes 35. A float cannot hold
  // 0.35 exactly, hence the small tolerance.
  EXPECT_NEAR(payload["audiovolume"].get<double>(), 35.0, 1e-4);
  EXPECT_EQ(payload["menu_size"], 1.5);
  EXPECT_EQ(payload["advancedLogging"], true);
  EXPECT_EQ(payload["onScreenMenuEnabled"], false);
  EXPECT_EQ(payload["webservicesApiEnabled"], true);
  EXPECT_EQ(payload["onWebsiteError"], "fallback");
  // The test does not set this one, so its default is reported, as with the infobar below.
  EXPECT_EQ(payload["swipeEnabled"], true);
  EXPECT_EQ(payload["infobar"], false);
  EXPECT_EQ(payload["contentDrivenSchedule"], false);
  EXPECT_EQ(payload["hasCommandProxy"], "10.0.0.5");
  EXPECT_EQ(payload["isCommandProxy"], false);
  EXPECT_EQ(payload["use_live_coordinates"], true);
  EXPECT_EQ(payload["playOnStart"], "home") << "only the exact \"last\" reports last";
  EXPECT_EQ(payload["homeKitEnabled"], false);
  EXPECT_EQ(payload["startWithoutContent"], false);
  EXPECT_EQ(payload["airserverEnabled"], true);
  EXPECT_EQ(payload["serial_number"], "S-1");
  EXPECT_EQ(payload["mdm_host"], "mdm.example.net");
  EXPECT_EQ(payload["mdm_id"], "U-1");
  // A key that is newly mirrored fails here until it is added to the list above.
  EXPECT_EQ(payload.size(), 19u);
}

TEST_F(MirroredSettingsTest, StartWithoutContentFromTheManagedConfigurationOrTheSetting) {
  MirroredSettings mirrored(store, platform);
  const std::vector<std::tuple<std::string, bool, bool>> cases = {
      {R"({"startWithoutContent": true})", false, true},
      {R"({"startWithoutContent": 1})", false, true},
      {R"({})", true, true},
      {R"({"startWithoutContent": false})", false, false},
  };
  // One object serves all rows, so each refresh has to read the managed file again. Either source
  // can turn the entry on, and a managed 1 counts as true.
  for (const auto& [managed, setting, reported] : cases) {
    manage(managed);
    settings::startWithoutContent.set(setting);
    mirrored.refresh();
    EXPECT_EQ(store.snapshot()["startWithoutContent"], reported) << managed << " " << setting;
  }
}

TEST_F(MirroredSettingsTest, AfterAVerifiedHeartbeatOnlyChangesAreWrittenAgain) {
  MirroredSettings mirrored(store, platform);
  mirrored.refresh();
  store.setDeltaMode(true);  // a verified answer
  // The marker replaces what the first refresh published, so a second write shows even when the
  // value is the same.
  store.write("playOnStart", "untouched");
  store.write("swipeEnabled", "untouched");
  settings::playOnStart.set("last");
  mirrored.refresh();
  EXPECT_EQ(store.snapshot()["playOnStart"], "last");
  EXPECT_EQ(store.snapshot()["swipeEnabled"], "untouched");
  store.setDeltaMode(false);  // a failed heartbeat
  // swipeEnabled has not changed since the first refresh, but outside delta mode unchanged values
  // are written too, which removes the marker.
  mirrored.refresh();
  EXPECT_EQ(store.snapshot()["swipeEnabled"], true);
}

}  // namespace
}  // namespace oblanto
