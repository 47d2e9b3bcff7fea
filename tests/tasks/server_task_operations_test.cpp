/*
 * Drives server tasks through a real HBTaskHandler and ServerTaskOperations, with fakes for the
 * requester, the machine control and the player hooks. A test calls makeHandler first, sends tasks
 * with run, and then compares the stored task with what the fakes recorded. Some tasks reach their
 * final state from a job, so run polls for it. Others act in a second run, which complete brings
 * about by handing the handler a list with the other flag value.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <thread>

#include "base/settings/settings.h"
#include "support/temp_dir.h"
#include "tasks/hb_task_handler.h"
#include "tasks/model/task_records.h"
#include "tasks/server_task_operations.h"

namespace oblanto {
namespace {

using nlohmann::json;
using PlayBy = PlayerTaskHooks::PlayBy;

// Calls back before the post returns. Clearing haveKey makes signing fail, and lastFields and
// lastFile keep only the latest multipart upload.
struct FakeRequester : ManagementRequester {
  RequestOutcome answer{std::nullopt, 200, "ok"};
  bool haveKey = true;
  json lastFields;
  FilePart lastFile;
  std::string serialNumber() override { return "S1"; }
  std::optional<std::string> signatureFor(const std::string&) override {
    return haveKey ? std::optional<std::string>("c2ln") : std::nullopt;
  }
  void postJson(const std::string&, const json&, std::chrono::seconds, std::function<void(RequestOutcome)> done) override {
    done(answer);
  }
  void postMultipart(const std::string&, const json& fields, FilePart file,
                     std::function<void(RequestOutcome)> done) override {
    lastFields = fields;
    lastFile = std::move(file);
    done(answer);
  }
};

// Notes a second run with the suffix "#2". Only the first run reports a status, so a test can tell
// from the message whether the machine's own report was stored.
struct FakeMachine : MachineControl {
  std::vector<std::string> calls;
  std::string zone = "Europe/Zurich";
  std::string currentTimeZone() override { return zone; }
  void handle(const std::string& op, const Task& task, HBTaskHandler& handler, bool secondRun) override {
    calls.push_back(op + (secondRun ? "#2" : ""));
    if (!secondRun) handler.updateTaskStatus(task, "machine did " + op, kTaskDone);
  }
};

class ServerTaskOperationsTest : public ::testing::Test {
 protected:
  ServerTaskOperationsTest() : home_("OBLANTO_HOME", dir_.path().string()) {}

  // Has to run before run or complete, which use handler_ unchecked. The factory copies the hooks,
  // so they outlive this call, but they still point to the fixture.
  void makeHandler(bool withMachine) {
    PlayerTaskHooks hooks;
    // Records the kind of lookup as its number, as in "0:ok-1", and succeeds only for keys that
    // start with "ok", so a row in the table picks success or failure by its key.
    hooks.play = [this](PlayBy by, const std::string& key) {
      played_.push_back(std::to_string(static_cast<int>(by)) + ":" + key);
      return key.starts_with("ok");
    };
    hooks.setTrigger = [this](const std::string& t) { triggers_.push_back(t); };
    hooks.stopPlayback = [this] { ++stops_; };
    hooks.setInfobarVisible = [this](bool v) { infobar_ = v; };
    hooks.hasContent = [this] { return hasContent_; };
    hooks.activateScheduler = [this] { ++schedulerChecks_; };
    hooks.addMonitoringSession = [this](const std::string& id, double, bool, double) { sessions_.push_back(id); };
    hooks.removeMonitoringSessions = [this](const std::string& id) { std::erase(sessions_, id); };
    hooks.screenshotWithNextHeartbeat = [this] { ++screenshots_; };
    hooks.zipPlayLogs = [this]() -> std::variant<std::filesystem::path, std::string> {
      if (!zipOk_) return std::string("no play logs folder");
      const auto path = dir_.path() / "playlog.zip";
      // The temporary stream closes at the end of this statement, so the file is complete before
      // its path is returned. Its ten bytes are the size that the upload test expects in the
      // payload.
      std::ofstream(path, std::ios::binary) << "PK-archive";
      return path;
    };
    hooks.testNewServer = [this](const std::string&) { return move_; };
    // Notes the host that is set at the moment of the heartbeat, which reveals whether it went out
    // before or after the switch.
    hooks.sendHeartbeatAndWait = [this] { oldServerHeartbeats_.push_back(settings::serverHost.get().value_or("")); };
    hooks.switchServer = [](const std::string& url) {
      settings::serverHost.set(url);
      return true;
    };
    handler_ = std::make_unique<HBTaskHandler>(nullptr, clock_, nullptr, [=, this](HBTaskHandler& h) {
      return std::make_unique<ServerTaskOperations>(h, hooks, requester_, dir_.path() / "settings",
                                                    withMachine ? &machine_ : nullptr);
    });
  }

  // Runs one task and waits (bounded) until it has a final state (some report only from a job).
  std::unique_ptr<Task> run(const std::string& type, json extra = json::object(), std::int64_t taskdone = 0) {
    static int n = 0;
    const std::string uuid = "S" + std::to_string(++n);
    json task = {{"uuid", uuid}, {"taskdone", taskdone}, {"date", n}, {"tasktype", type}};
    // Merged at the top level, so extra can add "taskid" or "definition" and can also replace the
    // fields set above.
    task.update(extra);
    handler_->handleTasks(std::move(*decodeTaskList(json::array({task}))), false);
    for (int i = 0; i < 500; ++i) {
      auto stored = handler_->storedTask(uuid);
      if ((stored && stored->taskdone != kTaskOpen) || i == 499) return stored;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return nullptr;
  }
  // Passes true where run passes false. The reboot test gives it no uuids at all and then expects
  // the finished tasks to have had their second run.
  void complete(std::initializer_list<std::string> uuids) {
    json list = json::array();
    for (const auto& u : uuids) list.push_back({{"uuid", u}, {"taskdone", 0}, {"date", 0}, {"tasktype", "stop"}});
    handler_->handleTasks(std::move(*decodeTaskList(list)), true);
  }

  testing::TempDir dir_;
  testing::ScopedEnv home_;
  ManualClock clock_;
  FakeRequester requester_;
  FakeMachine machine_;
  std::vector<std::string> played_, triggers_, sessions_, oldServerHeartbeats_;
  int stops_ = 0, schedulerChecks_ = 0, screenshots_ = 0;
  bool infobar_ = false, hasContent_ = true, zipOk_ = true;
  ServerMove move_ = ServerMove::moved;
  // Declared last so that it is destroyed first, while the clock, the fakes and the lists that its
  // hooks write to still exist.
  std::unique_ptr<HBTaskHandler> handler_;
};

struct PlayCase {
  json extra;
  const char* played;  // "" when nothing is looked up
  std::int64_t taskdone;
  const char* message;
};

TEST_F(ServerTaskOperationsTest, PlayTasks) {
  makeHandler(false);
  // The rows fix which key wins: a taskid goes before the definition, and inside the definition
  // both id and rfid go before name. The last two rows have nothing to look up and fail without
  // calling the play hook.
  const PlayCase cases[] = {
      {{{"taskid", "ok-1"}, {"definition", {{"id", "x"}}}}, "0:ok-1", 1, "started playlist: ok-1"},
      {{{"taskid", "missing"}}, "0:missing", 2, "Failed to start playlist: missing"},
      {{{"definition", {{"id", "ok-2"}, {"name", "n"}}}}, "1:ok-2", 1, "started playlist with id: ok-2"},
      {{{"definition", {{"id", "gone"}}}}, "1:gone", 2, "Failed to start playlist with id: gone"},
      {{{"definition", {{"rfid", "ok-tag"}, {"name", "n"}}}}, "3:ok-tag", 1, "started playlist with rfid: ok-tag"},
      {{{"definition", {{"name", "ok-lobby"}}}}, "2:ok-lobby", 1, "started playlist with name: ok-lobby"},
      {{{"definition", json::object()}}, "", 2, "Failed to start playlist, invalid definition"},
      {json::object(), "", 2, "Failed to start playlist, taskid or definition missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra.dump());
    // Emptied for each row, because the check below reads the first entry and would otherwise see
    // an earlier lookup.
    played_.clear();
    auto task = run("play", c.extra);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->taskdone, c.taskdone);
    EXPECT_EQ(task->message, c.message);
    EXPECT_EQ(played_.empty() ? "" : played_[0], std::string(c.played));
  }
  EXPECT_EQ(settings::lastPlayed.get(), "ok-1");  // only a play by taskid is remembered
  // Eight rows leave three trigger changes, so at least five of them set no trigger. A new row may
  // change this list.
  EXPECT_EQ(triggers_, (std::vector<std::string>{"CLOUD_PLAY", "CLOUD_PLAY", "NONE"}));
}

TEST_F(ServerTaskOperationsTest, StopInfobarSchedulerAndMonitoring) {
  makeHandler(false);
  EXPECT_EQ(run("stop")->message, "stopped playback");
  EXPECT_EQ(stops_, 1);
  EXPECT_EQ(triggers_.back(), "CLOUD_STOP");
  EXPECT_EQ(run("showsysteminfo")->message, "Activated infobar");
  EXPECT_TRUE(infobar_);
  // The task both calls the hook and stores the setting, and switching off has to undo both.
  EXPECT_TRUE(settings::infobar.get());
  auto off = run("systeminfooff");
  EXPECT_EQ(off->taskdone, kTaskDone);
  EXPECT_EQ(off->message, "Activated infobar");  // the same words as the way on
  EXPECT_FALSE(infobar_);
  EXPECT_FALSE(settings::infobar.get());
  EXPECT_EQ(run("activatescheduler")->message, "Activated scheduler");
  EXPECT_EQ(schedulerChecks_, 1);
  hasContent_ = false;
  // A player without content has still handled the task: it is done with a different message, not
  // failed.
  auto empty = run("activatescheduler");
  EXPECT_EQ(empty->message, "Player has no Content");
  EXPECT_EQ(empty->taskdone, kTaskDone);

  const json monitoring = {{"taskid", "M"}, {"definition", {{"until", 2e9}, {"screenshots", true}, {"frequency", 10}}}};
  EXPECT_EQ(run("activatemonitoring", monitoring)->message, "Activated monitoring");
  // The same task content sent twice adds two sessions with the id "M", as nothing merges them.
  // Deactivating "m" removes neither yet reports success, and "M" then removes both.
  run("activatemonitoring", monitoring);
  EXPECT_EQ(run("deactivatemonitoring", {{"definition", {{"belongsTo", "m"}}}})->message, "Deactivated monitoring");
  EXPECT_EQ(sessions_.size(), 2u);  // letter case matters
  run("deactivatemonitoring", {{"definition", {{"belongsTo", "M"}}}});
  EXPECT_TRUE(sessions_.empty());
  EXPECT_EQ(run("screenshot")->message, "handled Screenshot");
  EXPECT_EQ(screenshots_, 1);
  // x alone is not a position; y is missing.
  EXPECT_EQ(run("inputevent", {{"definition", {{"type", "mouse"}, {"action", "click"}, {"x", 1}}}})->message,
            "missing position parameters");
}

TEST_F(ServerTaskOperationsTest, PlayLogUploadCountsOnlyWhenTheServerTookIt) {
  makeHandler(false);
  const json def = {{"definition", {{"url", "http://127.0.0.1:9/upload"}}}};
  auto uploaded = run("uploadplaylog", def);
  EXPECT_EQ(uploaded->message, "Playlogs have been uploaded.");
  EXPECT_EQ(requester_.lastFile.name, "playlog");
  EXPECT_EQ(requester_.lastFile.fileName, "playlog.zip");
  EXPECT_EQ(requester_.lastFile.contentType, "application/zip");
  // The payload field holds JSON as text, so it has to be parsed before its size can be read.
  EXPECT_EQ(json::parse(requester_.lastFields["payload"].get<std::string>())["size"], 10);
  EXPECT_EQ(requester_.lastFields["login"], "S1");

  // An answer from the server is not enough: the status decides, and the message gives the status
  // rather than the body.
  requester_.answer = {std::nullopt, 404, "not here"};
  auto refused = run("uploadplaylog", def);
  EXPECT_EQ(refused->taskdone, kTaskFailed);
  EXPECT_EQ(refused->message, "Could not upload playlogs: the server answered with status 404");
  requester_.answer = {std::string("Connection refused"), std::nullopt, ""};
  EXPECT_EQ(run("uploadplaylog", def)->message, "Could not upload playlogs: Connection refused");
  // The earlier faults stay in place from here on, so the messages also show the order of the
  // steps. A missing signature is reported although the connection would fail too, and a missing
  // zip is reported although signing would fail too.
  requester_.haveKey = false;
  EXPECT_EQ(run("uploadplaylog", def)->message, "Could not get payload json data");
  zipOk_ = false;
  EXPECT_EQ(run("uploadplaylog", def)->message, "Could not upload playlogs: no play logs folder");
}

TEST_F(ServerTaskOperationsTest, ServerMoveReportsToTheOldServerBeforeSwitching) {
  makeHandler(false);
  settings::serverHost.set("old.example");
  const json def = {{"definition", {{"heartbeatUrl", "https://new.example/"}}}};
  // Both failing results must leave the host as it was and send no heartbeat; the single entry
  // checked at the end covers that.
  move_ = ServerMove::notReachable;
  EXPECT_EQ(run("setheartbeaturl", def)->message, "heartbeat was not successfull");
  move_ = ServerMove::noPublicKey;
  EXPECT_EQ(run("setheartbeaturl", def)->message, "could not receive public key from new cloud");
  EXPECT_EQ(settings::serverHost.get(), "old.example");
  move_ = ServerMove::moved;
  EXPECT_EQ(run("setheartbeaturl", def)->message, "Updated heartbeat url");
  // The task can be final before the host changes, so this waits up to about 2.5 seconds for the
  // switch. Only then is the list of heartbeats complete enough to compare.
  for (int i = 0; i < 500 && settings::serverHost.get() == "old.example"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The one heartbeat saw the old host, so the report went there before the switch.
  EXPECT_EQ(oldServerHeartbeats_, (std::vector<std::string>{"old.example"}));
  EXPECT_EQ(settings::serverHost.get(), "https://new.example/");
}

TEST_F(ServerTaskOperationsTest, MachineTasksWithoutMachineControlFailSayingSo) {
  makeHandler(false);
  // Without a machine control these tasks must end as failed with a clear message rather than stay
  // open.
  for (const char* type : {"reboot", "shutdownos", "standby", "restartmediabrowser", "enablevpn"}) {
    auto task = run(type);
    EXPECT_EQ(task->taskdone, kTaskFailed) << type;
    EXPECT_EQ(task->message, "Task is not available on this player yet") << type;
  }
  settings::hasCommandProxy.set("10.0.0.5");
  // The empty "via" decides here: a proxy is set, yet the task is answered without needing the
  // machine control.
  EXPECT_EQ(run("wakeup", {{"definition", {{"via", ""}}}})->message, "Already awake");
  EXPECT_EQ(run("setsturntunurls", {{"definition", {{"stunTurnUrls", {"stun:a"}}}}})->message, "Updated WebRTC settings");
  EXPECT_EQ(settings::stun_turn_urls.get(), (std::vector<std::string>{"stun:a"}));
  EXPECT_EQ(run("setplayerids", {{"definition", {{"adId", "A-1"}}}})->message, "advertising Id has been set");
  EXPECT_EQ(settings::playerData.get()["adId"], "A-1");
}

// The identifiers replace "playerData" whole, as they were read: an empty object, a list of mixed
// kinds and a list of lists are values of the server's.
TEST_F(ServerTaskOperationsTest, PlayerIdsAreStoredWholeAsRead) {
  makeHandler(false);
  struct Case {
    const char* name;
    json definition;
    json stored;
  };
  const std::vector<Case> cases = {
      {"plain values", {{"adId", "A-1"}, {"n", 2}}, {{"adId", "A-1"}, {"n", 2}}},
      {"empty values and lists of any elements", json::parse(R"({"ids": {}, "list": [1, "a"], "grid": [[1]]})"),
       json::parse(R"({"ids": {}, "list": [1, "a"], "grid": [[1]]})")},
      {"nested ones", json::parse(R"({"o": {"e": {}, "m": [true, 2.5, {}], "z": null}})"),
       json::parse(R"({"o": {"e": {}, "m": [true, 2.5, {}]}})")},
      {"an empty definition", json::object(), json::object()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A leftover key that has to be gone afterwards, which tells replacing from merging; even an
    // empty definition clears it. The nested case also shows one difference from the input: the
    // key "z" with a null value is not stored.
    settings::playerData.set(json{{"old", 1}});
    auto task = run("setplayerids", {{"definition", c.definition}});
    EXPECT_EQ(task->message, "advertising Id has been set");
    EXPECT_EQ(task->taskdone, kTaskDone);
    EXPECT_EQ(settings::playerData.get(), c.stored);
  }
}

TEST_F(ServerTaskOperationsTest, MachineTasksGoToTheMachineControl) {
  makeHandler(true);
  EXPECT_EQ(run("changetimezone", {{"definition", {{"timezone", "Europe/Zurich"}}}})->message,
            "The requested timezone is already configured.");
  // The zone is compared with its letter case, so this spelling counts as a change and goes to the
  // machine.
  EXPECT_EQ(run("changetimezone", {{"definition", {{"timezone", "europe/zurich"}}}})->message, "machine did changetimezone");
  EXPECT_EQ(run("enablevpn")->message, "machine did enablevpn");

  auto reboot = run("reboot");
  // The text is not the fake's "machine did reboot", so the message comes from the operations and
  // not from the machine's report.
  EXPECT_EQ(reboot->message, "Player will reboot");
  EXPECT_EQ(reboot->taskdone, kTaskDone);
  settings::hasCommandProxy.set("10.0.0.5");
  // With a proxy set and "via" naming it, the wakeup is stored as a RebootTask and from then on
  // behaves like the reboot above.
  auto wake = run("wakeup", {{"definition", {{"via", "proxy"}}}});
  EXPECT_EQ(wake->recordName(), "RebootTask");
  EXPECT_EQ(wake->message, "Player will reboot");
  complete({});  // the server has seen both: they act now
  // One second run belongs to the reboot task and the other to the converted wakeup.
  EXPECT_EQ(std::count(machine_.calls.begin(), machine_.calls.end(), "reboot#2"), 2);
}

}  // namespace
}  // namespace oblanto
