/*
 * Sends settings tasks through an HBTaskHandler whose network and player side are replaced, then
 * checks the stored task state, the settings written and the hooks called. run() scripts the
 * answer, hands over a list of one task and reads the state back; SettingsFetchOperations signs
 * and posts through ScriptedRequester and applies the answer to the global settings or to hooks
 * that record into the fixture. Schedules are applied on another thread, so tests that wait for
 * one to be applied poll with ended(). The last tests call the decoders directly.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>

#include "base/settings/settings.h"
#include "support/temp_dir.h"
#include "tasks/hb_task_handler.h"
#include "tasks/model/settings_answer_records.h"
#include "tasks/model/task_json_reader.h"
#include "tasks/model/task_records.h"
#include "tasks/settings_fetch_operations.h"

namespace oblanto {
namespace {

using nlohmann::json;

// Answers every POST at once with the scripted outcome and records what was sent.
struct ScriptedRequester : ManagementRequester {
  // Must be set before a task is handed over, since both post methods pass it to the callback
  // before they return.
  RequestOutcome answer;
  bool haveKey = true;
  std::vector<std::pair<std::string, json>> sent;
  std::string serialNumber() override { return "SERIAL1"; }
  std::optional<std::string> signatureFor(const std::string& payload) override {
    if (!haveKey) return std::nullopt;
    return "sig(" + payload + ")";
  }
  void postJson(const std::string& url, const json& body, std::chrono::seconds,
                std::function<void(RequestOutcome)> done) override {
    sent.emplace_back(url, body);
    done(answer);
  }
  void postMultipart(const std::string&, const json&, FilePart, std::function<void(RequestOutcome)> done) override {
    done(answer);
  }
};

// Members are initialised in declaration order: dir_ comes before home_, which needs its path, and
// handler_ comes last because the hooks and operations made for it refer to the others.
// Destruction runs backwards, so handler_ goes while they still exist.
class SettingsFetchTest : public ::testing::Test {
 protected:
  // `applySchedules`: the player can apply on/off schedules (today none can).
  explicit SettingsFetchTest(bool applySchedules = false)
      : home_("OBLANTO_HOME", dir_.path().string()),
        applySchedules_(applySchedules),
        handler_(nullptr, clock_, nullptr, [this](HBTaskHandler& h) {
          // updateSudoersAndSchedules is set only on request; left empty, it makes the operations
          // refuse updateonoffschedules before anything is fetched.
          PlayerTaskHooks hooks;
          if (applySchedules_)
            hooks.updateSudoersAndSchedules = [this](const Task&) {
              // Bounded, so a test that ends early without releasing the hold can still be torn
              // down. The count rises after the wait and so stays 0 while the application is held.
              if (scheduleHold_) scheduleHold_->wait_for(std::chrono::seconds(60));
              ++scheduleApplications_;
              return scheduleError_;
            };
          hooks.setPlayerVolume = [this](float v, std::chrono::duration<double>) { playerVolume_ = v; };
          hooks.setSystemVolume = [this](float v, bool) { systemVolume_ = v; };
          hooks.restartSync = [this] { ++syncRestarts_; };
          hooks.applyFlingoRole = [this](const std::string& role) { roles_.push_back(role); };
          return std::make_unique<SettingsFetchOperations>(h, std::move(hooks), requester_, dir_.path() / "settings");
        }) {}

  // Runs one task against the scripted answer; returns its stored state.
  std::unique_ptr<Task> run(const std::string& type, int status, const std::string& body, json definition = {}) {
    // Shared by all fixtures in the process, so uuids do not repeat between tests; "F1" belongs to
    // the very first call.
    static int n = 0;
    const std::string uuid = "F" + std::to_string(++n);
    requester_.answer = {std::nullopt, status, body};
    // An omitted argument arrives as JSON null, which is what nlohmann makes of an empty brace
    // list; only then is the default url used.
    if (definition.is_null()) definition = {{"url", "http://127.0.0.1:9/settings"}};
    json list = json::array({{{"uuid", uuid}, {"taskdone", 0}, {"date", n}, {"tasktype", type}, {"definition", definition}}});
    handler_.handleTasks(std::move(*decodeTaskList(list)), false);
    handler_.storedTask(uuid);  // the actor has applied the answer posted back to it
    return handler_.storedTask(uuid);
  }

  testing::TempDir dir_;
  testing::ScopedEnv home_;
  ManualClock clock_;
  ScriptedRequester requester_;
  std::optional<float> playerVolume_, systemVolume_;
  int syncRestarts_ = 0;
  std::vector<std::string> roles_;
  bool applySchedules_;
  std::atomic<int> scheduleApplications_ = 0;
  std::optional<std::string> scheduleError_;
  std::optional<std::shared_future<void>> scheduleHold_;  // the application waits for it
  HBTaskHandler handler_;
};

class OnOffScheduleTest : public SettingsFetchTest {
 protected:
  OnOffScheduleTest() : SettingsFetchTest(true) {}
  // The state the task ends in (the schedule is applied off the actor), within 20 s.
  std::unique_ptr<Task> ended(const std::unique_ptr<Task>& started) {
    // 2000 rounds of 10 ms make the 20 s. After that the last state is returned even if still
    // open, so the caller's checks fail instead of the test hanging.
    std::unique_ptr<Task> now;
    for (int i = 0; i < 2000; ++i) {
      now = handler_.storedTask(started->uuid);
      if (now && now->taskdone != kTaskOpen) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return now;
  }
};

TEST_F(SettingsFetchTest, TheRequestIsTheSignedUuid) {
  run("updatesyncsettings", 200, "{}");
  ASSERT_EQ(requester_.sent.size(), 1u);
  EXPECT_EQ(requester_.sent[0].first, "http://127.0.0.1:9/settings");
  const json& body = requester_.sent[0].second;
  EXPECT_EQ(body["login"], "SERIAL1");
  // The payload is a JSON text inside the JSON body, hence the second parse; the signature covers
  // that text exactly as sent.
  EXPECT_EQ(json::parse(body["payload"].get<std::string>())["uuid"], "F1");
  EXPECT_EQ(body["signature"], "sig(" + body["payload"].get<std::string>() + ")");
}

// A missing signature does not fail the task: no state is stored at all, and the good answer
// scripted here is never requested.
TEST_F(SettingsFetchTest, WithoutAKeyTheTaskGetsNoState) {
  requester_.haveKey = false;
  EXPECT_EQ(run("updatetouchsettings", 200, R"({"enable":true})"), nullptr);
  EXPECT_TRUE(requester_.sent.empty());
}

struct FetchCase {
  const char* type;
  int status;
  const char* body;
  std::int64_t taskdone;
  const char* message;
};

TEST_F(SettingsFetchTest, OutcomesAndMessages) {
  // Among these cases 200 is the only status that succeeds; 201 fails despite a complete audio
  // body. Audio needs both volumes and touch needs "enable", while a window answer may be empty
  // but must send its width as text, so the number 1920 fails. For sync, null counts as absent but
  // the text "true" is a wrong type.
  const FetchCase cases[] = {
      {"updateaudiosettings", 200, R"({"mainvolume":150,"hardwarevolume":0,"x":1})", 1, "Updated audio settings"},
      {"updateaudiosettings", 200, R"({"mainvolume":50})", 2, "Failed to request audio settings"},
      {"updateaudiosettings", 201, R"({"mainvolume":50,"hardwarevolume":5})", 2, "Failed to request audio settings"},
      {"updateplayerwindow", 200, R"({"playerwindow_width":1920})", 2, "Failed to request window settings"},
      {"updateplayerwindow", 200, R"({})", 1, "Updated window settings"},
      {"updatemediabrowser", 204, "", 2, "Failed to request window settings"},
      {"updatesyncsettings", 200, R"({"sync":"true"})", 2, "Failed to request sync settings"},
      {"updatesyncsettings", 200, R"({"sync":null})", 1, "Updated sync settings"},
      {"updateflingosettings", 500, "", 2, "Failed to download flingo settings"},
      {"updatetouchsettings", 200, R"({"seconds":30,"cursors":"arrow"})", 2, "Failed to update touch settings"},
      {"updatetouchsettings", 200, "not json", 2, "Failed to update touch settings"},
      // Nothing on this player applies on/off schedules yet: no success for a schedule not applied.
      {"updateonoffschedules", 404, "", 2, "Task is not available on this player yet"},
      {"updateonoffschedules", 200, "", 2, "Task is not available on this player yet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.status) + " " + c.body);
    auto task = run(c.type, c.status, c.body);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->taskdone, c.taskdone);
    EXPECT_EQ(task->message, c.message);
  }
  // Only the first case may reach the volume hooks, where 150 becomes 1.5. The later audio answers
  // carry 50 and fail, so 0.5 here would mean a failed answer was partly applied.
  EXPECT_FLOAT_EQ(*playerVolume_, 1.5f);  // the volume state clamps it
  EXPECT_FLOAT_EQ(*systemVolume_, 0.0f);
}

// Fields differ in how they treat a bad or absent value. Width "-1920" loses its sign, and height
// " 1080" is unreadable for its leading blank and ends without a value. An unreadable rotation
// keeps the earlier 90, whereas the absent x offset resets 5 to 0.
TEST_F(SettingsFetchTest, WindowSettingsReadNumbersFromTexts) {
  settings::display_0_rotation.set(90);
  settings::display_0_origin_x.set(5);
  run("updateplayerwindow", 200,
      R"({"playerwindow_width":"-1920","playerwindow_height":" 1080","playerwindow_rotation":"x",
          "playerwindow_offsety":"12.5","playerwindow_mode":"FullScreen"})");
  EXPECT_EQ(settings::display_0_width.get(), 1920.0);
  EXPECT_EQ(settings::display_0_height.get(), std::nullopt);
  EXPECT_EQ(settings::display_0_rotation.get(), 90.0);
  EXPECT_EQ(settings::display_0_origin_x.get(), 0.0);
  EXPECT_EQ(settings::display_0_origin_y.get(), 12.5);
  EXPECT_TRUE(settings::display_0_isFullscreen.get());
  run("updateplayerwindow", 200, R"({"playerwindow_mode":"window","playerwindow_width":"1280px"})");
  EXPECT_FALSE(settings::display_0_isFullscreen.get());
  EXPECT_EQ(settings::display_0_width.get(), std::nullopt);
}

TEST_F(SettingsFetchTest, SyncFlingoAndTouchSettings) {
  run("updatesyncsettings", 200, R"({"sync":true,"sync_master":true,"download_frequenz":3.5,"sync_identifier":"wall"})");
  EXPECT_TRUE(settings::sync_enabled.get());
  EXPECT_TRUE(settings::sync_master.get());
  EXPECT_EQ(settings::sync_identifier.get(), "wall");
  EXPECT_EQ(settings::sync_download_frequency.get(), 3.5);
  run("updatesyncsettings", 200, "{}");
  EXPECT_EQ(syncRestarts_, 2);

  // The touchpad is sent as true but stays off for the role "actor"; the size 50 is stored as the
  // fraction 0.5.
  run("updateflingosettings", 200, R"({"flingo_type":"actor","flingo_touchpad":true,"container_size":50,"top_ip":"10.0.0.1"})");
  EXPECT_EQ(settings::flingoType.get(), "actor");
  EXPECT_FALSE(settings::enableFlingoTouchpad.get());
  EXPECT_FLOAT_EQ(settings::flingoContainerSize.get(), 0.5f);
  EXPECT_EQ(settings::flingoIPTop.get(), "10.0.0.1");
  run("updateflingosettings", 200, R"({"flingo_type":"controller","flingo_touchpad":true,"flingo_selection":true})");
  EXPECT_TRUE(settings::enableFlingoTouchpad.get());
  EXPECT_TRUE(settings::enableFlingoSelection.get());
  EXPECT_EQ(roles_, (std::vector<std::string>{"actor", "controller"}));

  run("updatetouchsettings", 200, R"({"enable":true,"seconds":30,"cursors":"arrow"})");
  EXPECT_FLOAT_EQ(settings::touchTimeout.get(), 30.0f);
  EXPECT_EQ(settings::cursor.get(), "arrow");
  run("updatetouchsettings", 200, R"({"enable":false,"seconds":30})");
  EXPECT_FLOAT_EQ(settings::touchTimeout.get(), 0.0f);
  EXPECT_EQ(settings::cursor.get(), "none");
}

TEST_F(SettingsFetchTest, CustomMetadata) {
  const json def = {{"type", "player"}, {"url", "http://127.0.0.1:9/meta"}};
  // An object with a "value" member is replaced by that member, so "a" becomes 5 and loses
  // "other", and "d" becomes {"n":2}. Entries without one, like "b" and "c", are stored whole.
  auto done = run("updatecustommeta", 200, R"({"a":{"value":5,"other":1},"b":"text","c":{"x":1},"d":{"value":{"n":2}}})", def);
  EXPECT_EQ(done->message, "Updated metadata");
  EXPECT_EQ(settings::playerMetaData.get(), json::parse(R"({"a":5,"b":"text","c":{"x":1},"d":{"n":2}})"));
  auto wrongType = run("updatecustommeta", 200, R"({"a":1})", {{"type", "Player"}, {"url", "u"}});
  EXPECT_EQ(wrongType->message, "unknown type Player");
  EXPECT_EQ(settings::playerMetaData.get()["a"], 5);
  auto notFound = run("updatecustommeta", 404, "", def);
  EXPECT_EQ(notFound->message, "Failed to update metadata with statuscode 404");
  auto notObject = run("updatecustommeta", 200, "[1,2]", def);
  EXPECT_EQ(notObject->taskdone, kTaskFailed);
}

TEST_F(SettingsFetchTest, OnOffSchedulesAreNotFetchedWhileNothingAppliesThem) {
  run("updateonoffschedules", 200, R"({"monday":{"on":"08:00","off":"20:00"}})");
  EXPECT_TRUE(requester_.sent.empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "settings" / "onOffSchedules.json"));
}

TEST_F(OnOffScheduleTest, TheBodyIsStoredAsItCameThenApplied) {
  const std::string schedule = R"({"monday":{"on":"08:00","off":"20:00"}})";
  auto done = ended(run("updateonoffschedules", 200, schedule));
  EXPECT_EQ(done->message, "OnOff schedule changed successfully");
  EXPECT_EQ(done->taskdone, kTaskDone);
  EXPECT_EQ(scheduleApplications_, 1);
  // Compared as raw text: parsing and dumping with nlohmann would sort "off" before "on" and fail
  // here.
  std::ifstream in(dir_.path() / "settings" / "onOffSchedules.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), schedule);

  // A failed fetch has nothing to apply, so its state is final when run() returns and ended() is
  // not needed.
  EXPECT_EQ(run("updateonoffschedules", 404, "")->message, "Failed to update OnOff schedule: invalid response");
  scheduleError_ = "pmset failed";
  auto refused = ended(run("updateonoffschedules", 200, schedule));
  EXPECT_EQ(refused->message, "Failed to update OnOff schedule: pmset failed");
  EXPECT_EQ(refused->taskdone, kTaskFailed);
}

// A sudo script that never ends holds neither the actor nor the heartbeat that waits for it.
TEST_F(OnOffScheduleTest, AnApplicationThatHangsLeavesTheActorFree) {
  // The hold must be in place before the task is handed over. Both calls to the handler run on
  // helper threads with a 20 s limit, so an actor blocked by the hook shows up as a failed check,
  // not a stuck test.
  std::promise<void> release;
  scheduleHold_ = release.get_future().share();
  auto taken = std::async(std::launch::async, [this] { return run("updateonoffschedules", 200, R"({})"); });
  ASSERT_EQ(taken.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the task list waited";
  const auto started = taken.get();
  EXPECT_EQ(started->message, "Started handling task...");
  EXPECT_EQ(started->taskdone, kTaskOpen);
  auto section = std::async(std::launch::async, [this] { return handler_.buildTaskSection(); });
  EXPECT_EQ(section.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the heartbeat body waited";
  EXPECT_EQ(scheduleApplications_, 0);
  release.set_value();
  EXPECT_EQ(ended(started)->message, "OnOff schedule changed successfully");
  EXPECT_EQ(scheduleApplications_, 1);
}

TEST(SettingsAnswerRecords, NumbersFromTexts) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // The whole text must be the number, so a blank on either side or a unit gives no value.
  // Exponents and hexadecimal are read, and the sign is kept, although the window width drops it
  // later.
  const Case cases[] = {{"1920", 1920},   {"-1920", -1920}, {"1e3", 1000}, {"0x10", 16}, {" 12", std::nullopt},
                        {"12 ", std::nullopt}, {"12px", std::nullopt}, {"", std::nullopt}, {"2.5", 2.5}};
  for (const auto& c : cases) {
    EXPECT_EQ(numberFromText(c.text), c.value) << c.text;
  }
  EXPECT_TRUE(std::isinf(*numberFromText("inf")));
}

TEST(SettingsAnswerRecords, ThirtyTwoBitFields) {
  // The record keeps the size as sent; it becomes a fraction only when stored in the settings.
  // 1e40 fits a double but exceeds the 32-bit maximum of about 3.4e38, so decoding throws.
  const auto flingo = FlingoSettings::decode(json::parse(R"({"container_size":33.3})"));
  EXPECT_EQ(*flingo.conatinerSize, 33.3f);
  EXPECT_THROW(FlingoSettings::decode(json::parse(R"({"container_size":1e40})")), TaskDecodingError);
  EXPECT_THROW(TouchSettings::decode(json::parse("[]")), TaskDecodingError);
  EXPECT_EQ((WakeUpTaskPayload{12.5, true}.encode()), json::parse(R"({"timestamp":12.5,"execute":true})"));
}

}  // namespace
}  // namespace oblanto
