/*
 * Feeds player tasks as JSON through a real HBTaskHandler and checks what they leave behind. The
 * handler decodes the task and passes it to PlayerTaskOperations, which writes the settings and
 * calls hooks that only note their names in calls_. Tests then compare the stored task's message
 * and state, the settings and the order of those notes. The settings home points to a temporary
 * folder for the life of the fixture.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/settings/settings.h"
#include "support/temp_dir.h"
#include "tasks/hb_task_handler.h"
#include "tasks/model/task_records.h"
#include "tasks/player_task_operations.h"

namespace oblanto {
namespace {

using nlohmann::json;

class PlayerTaskOperationsTest : public ::testing::Test {
 protected:
  PlayerTaskOperationsTest()
      : home_("OBLANTO_HOME", dir_.path().string()),
        handler_(nullptr, clock_, nullptr, [this](HBTaskHandler& h) {
          PlayerTaskHooks hooks;
          hooks.setOnScreenMenuEnabled = [this](bool on) { calls_.push_back(on ? "menu on" : "menu off"); };
          hooks.switchWebService = [this](bool on) { calls_.push_back(on ? "web start" : "web stop"); };
          hooks.airServerSettingChanged = [this] { calls_.push_back("airserver"); };
          hooks.updateWakeOnMagicPacket = [this] { calls_.push_back("wake"); };
          hooks.updateMustacheData = [this] { calls_.push_back("mustache"); };
          hooks.loadAdvertisingSettings = [this] { calls_.push_back("ads"); };
          // Accepts only "weather". The test sends "x.y.weather" and expects a start, so the hook
          // has to be given the last part of the identifier, not the whole of it.
          hooks.startAppContentDownload = [this](const std::string& app, const UpdateAppContentTask&, HBTaskHandler&) {
            calls_.push_back("download " + app);
            return app == "weather";
          };
          return std::make_unique<PlayerTaskOperations>(h, std::move(hooks));
        }) {}

  // Gives the task a fresh uuid and a later date than the one before, so that it is not taken for
  // a task already handled. It reads the stored task straight after handleTasks without waiting,
  // so it suits tasks whose expected state is set by then.
  std::unique_ptr<Task> run(const std::string& type, json definition) {
    static int n = 0;
    const std::string uuid = "T" + std::to_string(++n);
    json list = json::array({{{"uuid", uuid}, {"taskdone", 0}, {"date", n}, {"tasktype", type}, {"definition", definition}}});
    handler_.handleTasks(std::move(*decodeTaskList(list)), false);
    return handler_.storedTask(uuid);
  }

  // The order of these members matters: dir_ must exist before home_ takes its path, and calls_
  // must outlive handler_, whose hooks append to it.
  testing::TempDir dir_;
  testing::ScopedEnv home_;
  ManualClock clock_;
  std::vector<std::string> calls_;
  HBTaskHandler handler_;
};

TEST_F(PlayerTaskOperationsTest, ReconfigurationWritesOnlyWhatIsPresent) {
  auto empty = run("playerreconfiguration", json::object());
  EXPECT_EQ(empty->message, "Reconfigured player");
  // A definition without keys is a success that changes nothing, not a failure.
  EXPECT_EQ(empty->taskdone, kTaskDone);
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(settings::swipeEnabled.get());

  auto task = run("playerreconfiguration", {{"swipeEnabled", false},
                                            {"webservicesApiEnabled", true},
                                            {"use_live_coordinates", true},
                                            {"playOnStart", "Home"},
                                            {"hasCommandProxy", ""},
                                            {"onScreenMenuEnabled", false},
                                            {"airserverEnabled", true},
                                            {"onWebsiteError", "reload"}});
  EXPECT_EQ(task->message, "Reconfigured player");
  EXPECT_FALSE(settings::swipeEnabled.get());
  EXPECT_TRUE(settings::webservices_enabled.get());
  // The task's keys and the settings' names differ: "use_live_coordinates" is stored as
  // activateGeolocation, and "webservicesApiEnabled" as webservices_enabled.
  EXPECT_TRUE(settings::activateGeolocation.get());
  EXPECT_EQ(settings::playOnStart.get(), "home");  // "Home" is not a value it takes
  // An empty string counts as present and is stored, which is different from leaving the setting
  // unset.
  EXPECT_EQ(settings::hasCommandProxy.get(), std::optional<std::string>(""));
  EXPECT_TRUE(settings::airserver.get());
  EXPECT_EQ(settings::onWebsiteError.get(), "reload");
  // Comparing the whole list fixes the order of the hooks and also shows that the advertising and
  // mustache hooks stay out of a reconfiguration.
  EXPECT_EQ(calls_, (std::vector<std::string>{"menu off", "web start", "airserver", "wake"}));
  run("playerreconfiguration", {{"playOnStart", "last"}});
  EXPECT_EQ(settings::playOnStart.get(), "last");
}

TEST_F(PlayerTaskOperationsTest, AppSettingsMergeAndRemoval) {
  run("updateplayerappsettings", {{"appIdentifier", "a.b"}, {"settings", {{"x", 1}}}});
  EXPECT_EQ(settings::appMetaData.get(), json::parse(R"({"a":{"b":{"x":1}}})"));
  // On update the empty part between the dots is skipped, so this reaches the same object as "a.b"
  // and adds y beside x.
  run("updateplayerappsettings", {{"appIdentifier", "a..b"}, {"settings", {{"y", 2}}}});
  EXPECT_EQ(settings::appMetaData.get(), json::parse(R"({"a":{"b":{"x":1,"y":2}}})"));
  // The merge goes one level deep: x changes from 1 to an object as a whole, while y stays.
  auto replaced = run("updateplayerappsettings", {{"appIdentifier", "a.b"}, {"settings", {{"x", {{"z", 3}}}}}});
  EXPECT_EQ(settings::appMetaData.get(), json::parse(R"({"a":{"b":{"x":{"z":3},"y":2}}})"));
  EXPECT_EQ(replaced->message, "updated settings For app");
  // With an empty identifier the settings land at the top level, beside "a".
  run("updateplayerappsettings", {{"appIdentifier", ""}, {"settings", {{"c", 2}}}});
  EXPECT_EQ(settings::appMetaData.get()["c"], 2);

  // Removal does not skip empty parts as an update does, so "a..b" matches nothing. The task then
  // names no app in its message and leaves "b" in place.
  auto none = run("removeplayerappsettings", {{"appIdentifier", "a..b"}});
  EXPECT_EQ(none->message, "removed apps ");
  EXPECT_TRUE(settings::appMetaData.get()["a"].contains("b"));
  run("removeplayerappsettings", {{"appIdentifier", "a.b"}});
  // Only the last part of the path is removed; its parent stays behind as an empty object.
  EXPECT_EQ(settings::appMetaData.get(), json::parse(R"({"a":{},"c":2})"));
  // Four updates and two removals make six, so the removal that found nothing refreshes the data
  // as well.
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "mustache"), 6);
}

// The settings reach the app metadata as they were read: an empty object is a value that adds or
// replaces its key, and a list holds whatever elements it came with.
TEST_F(PlayerTaskOperationsTest, AppSettingsAreMergedAsRead) {
  struct Case {
    const char* name;
    json settings;
  };
  const std::vector<Case> cases = {
      {"an empty object", {{"v", json::object()}}},
      {"a list of mixed kinds", {{"v", json::parse(R"([1, "two", true, 2.5])")}}},
      {"a list of lists", {{"v", json::parse(R"([[1, 2], ["a"], []])")}}},
      {"a list of integers and doubles", {{"v", json::parse(R"([1, 2.5])")}}},
      {"a list of objects holding empty ones", {{"v", json::parse(R"([{"k": {}}, {}])")}}},
      {"an object holding an empty object and a mixed list", {{"v", json::parse(R"({"e": {}, "m": [1, "x"]})")}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first pass replaces an existing v and must keep w; the second starts from empty
    // metadata, where the path to the app has to be created.
    settings::appMetaData.set(json::parse(R"({"a":{"b":{"v":"old","w":1}}})"));
    run("updateplayerappsettings", {{"appIdentifier", "a.b"}, {"settings", c.settings}});
    EXPECT_EQ(settings::appMetaData.get(), (json{{"a", {{"b", {{"v", c.settings["v"]}, {"w", 1}}}}}}));
    settings::appMetaData.set(json::object());
    run("updateplayerappsettings", {{"appIdentifier", "a.b"}, {"settings", c.settings}});
    EXPECT_EQ(settings::appMetaData.get(), (json{{"a", {{"b", c.settings}}}}));
  }
}

TEST_F(PlayerTaskOperationsTest, AppContent) {
  // An identifier of the wrong type is treated like a missing one.
  auto missing = run("updateappcontent", {{"appIdentifier", 5}});
  EXPECT_EQ(missing->message, "appIdentifier not found");
  EXPECT_EQ(missing->taskdone, kTaskFailed);
  auto absent = run("updateappcontent", {{"appIdentifier", "x.y.clock"}});
  EXPECT_EQ(absent->message, "App with identifier x.y.clock not installed");
  auto started = run("updateappcontent", {{"appIdentifier", "x.y.weather"}});
  EXPECT_EQ(started->message, "downloadTask Received");
  // An accepted download is not a finished one, so the task stays open here.
  EXPECT_EQ(started->taskdone, kTaskOpen);
}

}  // namespace
}  // namespace oblanto
