// Server tasks against the running player's wiring: each task changes what plays or what the
// player keeps, and its state reaches the server with a following heartbeat.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "core/play_log/play_log_collector.h"
#include "e2e/running_player.h"
#include "core/volume/volume_state.h"

namespace oblanto {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using testing::pollUntil;
using testing::RunningPlayer;

double nowMillis() {
  return double(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

json task(const std::string& uuid, const std::string& type, json fields = json::object()) {
  static double date = nowMillis();
  json t = {{"uuid", uuid}, {"tasktype", type}, {"taskdone", 0}, {"date", date += 1}};
  t.update(fields);
  return t;
}

// A registered player that has played its content group "G1" before.
class PlayerTasks : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::RegisteredBefore.set(true);
    settings::playerisRegistered.set(true);
    std::filesystem::create_directories(player_.live() / "G1");
    std::ofstream(player_.live() / "G1" / "index.xml") << "<root name='G1'/>";
    player_.server().setAnswers(json::array({RunningPlayer::answer(json::array(), groups_)}));
    player_.start();
    ASSERT_TRUE(pollUntil([&] { return player_.control().findGroup("G1") != nullptr; }, 30s));
  }

  // Hands the task over with the next heartbeat answer; its final state as the server saw it.
  json run(const json& t, const json& extra = json::object()) {
    player_.server().setAnswers(json::array({RunningPlayer::answer(json::array({t}), groups_)}), extra);
    return player_.finalReport(t["uuid"]);
  }

  std::string program() { return player_.control().current().observableProgram().program()
                                     ? player_.control().current().observableProgram().program()->id()
                                     : std::string(); }
  const PlaybackState& state() { return player_.control().current().state(); }

  json groups_ = json::array({"G1"});
  RunningPlayer player_;
};

TEST_F(PlayerTasks, PlayStopInfoBarAndSchedulerChangeWhatPlays) {
  auto played = run(task("p1", "play", {{"definition", {{"id", "G1-p2"}}}}));
  EXPECT_EQ(played["message"], "started playlist with id: G1-p2");
  EXPECT_EQ(played["taskdone"], 1);
  EXPECT_TRUE(pollUntil([&] { return program() == "G1-p2"; }, 30s)) << program();
  EXPECT_EQ(settings::lastPlayed.get(), "");  // only a play by taskid keeps what it played

  auto missing = run(task("p2", "play", {{"definition", {{"id", "nothing-here"}}}}));
  EXPECT_EQ(missing["message"], "Failed to start playlist with id: nothing-here");
  EXPECT_EQ(missing["taskdone"], 2);
  EXPECT_EQ(program(), "G1-p2");

  auto byTaskid = run(task("p3", "play", {{"taskid", "G1-p1"}}));
  EXPECT_EQ(byTaskid["message"], "started playlist: G1-p1");
  EXPECT_TRUE(pollUntil([&] { return program() == "G1-p1"; }, 30s)) << program();
  EXPECT_EQ(state().trigger.kind, TriggerKind::CLOUD_PLAY);
  EXPECT_EQ(settings::lastPlayed.get(), "G1-p1");

  auto stopped = run(task("s1", "stop"));
  EXPECT_EQ(stopped["message"], "stopped playback");
  EXPECT_EQ(stopped["taskdone"], 1);
  EXPECT_EQ(state().playerState, PLAYER_STATE::STOP);
  EXPECT_EQ(state().trigger.kind, TriggerKind::CLOUD_STOP);
  EXPECT_EQ(program(), "");

  auto infobar = run(task("i1", "showsysteminfo"));
  EXPECT_EQ(infobar["message"], "Activated infobar");
  EXPECT_TRUE(player_.control().frontStates().infobarVisible());
  EXPECT_TRUE(settings::infobar.get());

  auto scheduler = run(task("a1", "activatescheduler"));
  EXPECT_EQ(scheduler["message"], "Activated scheduler");
  EXPECT_EQ(scheduler["taskdone"], 1);
  // The scheduler took over again: without a schedule that plays now, the home content plays.
  EXPECT_NE(state().schedulerState, SCHEDULER_STATE::INACTIVE);
  EXPECT_TRUE(pollUntil([&] { return !program().empty(); }, 30s));
}

TEST_F(PlayerTasks, MonitoringPlayLogUploadAndSettingsFetches) {
  const double until = nowMillis() / 1000 + 3600;
  auto monitoring = run(task("m1", "activatemonitoring",
                             {{"taskid", "session-1"},
                              {"definition", {{"until", until}, {"screenshots", false}, {"frequency", 1}}}}));
  EXPECT_EQ(monitoring["message"], "Activated monitoring");
  EXPECT_EQ(monitoring["taskdone"], 1);
  // The monitoring section of the following heartbeats says so.
  EXPECT_TRUE(pollUntil(
      [&] {
        const auto beats = player_.heartbeats();
        return !beats.empty() && beats.back()["heartbeat"].value("monitoring_enabled", false);
      },
      30s));

  PlayFacts facts;
  facts.start = SystemClock::shared().now();
  facts.composition = PlayLogNode{"slide one", "G1-p1-main-s1"};
  facts.trigger = "NONE";
  facts.scheduler = "active";
  auto& collector = PlayLogCollector::shared();
  collector.writePlayLogToFile(collector.makePlayLog(facts));
  const std::string base = player_.server().baseUrl();
  auto upload = run(task("u1", "uploadplaylog", {{"definition", {{"url", base + "/playlogs/upload"}}}}),
                    {{"routes", {{"/playlogs/upload", {{{"status", 200}, {"body", "{}"}}}}}}});
  EXPECT_EQ(upload["message"], "Playlogs have been uploaded.");
  EXPECT_EQ(upload["taskdone"], 1);
  std::optional<json> posted;
  for (const auto& r : player_.server().requests())
    if (r["path"] == "/playlogs/upload") posted = r;
  ASSERT_TRUE(posted);
  EXPECT_TRUE((*posted)["verified"].get<bool>());
  std::string saved;
  for (const auto& part : (*posted)["parts"]) {
    if (part["name"] != "playlog") continue;
    EXPECT_EQ(part["filename"], "playlog.zip");
    EXPECT_EQ(part["content_type"], "application/zip");
    saved = part["saved"];
    EXPECT_EQ(json::parse((*posted)["fields"]["payload"].get<std::string>())["size"], part["size"]);
  }
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(std::system(("unzip -tq '" + saved + "' >/dev/null").c_str()), 0);

  // Window settings: stored, then the root view is told to apply them.
  const bool refreshBefore = player_.control().player().refresh();
  auto window = run(task("w1", "updateplayerwindow", {{"definition", {{"url", base + "/settings/window"}}}}),
                    {{"routes", {{"/settings/window",
                                  {{{"status", 200},
                                    {"json", {{"playerwindow_rotation", "90"}, {"playerwindow_width", "-1280"},
                                              {"playerwindow_mode", "Windowed"}}}}}}}}});
  EXPECT_EQ(window["message"], "Updated window settings");
  EXPECT_EQ(settings::display_0_rotation.get(), 90);
  EXPECT_EQ(settings::display_0_width.get(), 1280);
  EXPECT_FALSE(settings::display_0_isFullscreen.get());
  EXPECT_TRUE(pollUntil([&] { return player_.control().player().refresh() != refreshBefore; }, 30s));
}

// The same player showing a video: the server's volume reaches what plays.
class PlayerTasksWithVideo : public PlayerTasks {
 protected:
  void SetUp() override {
    player_.playVideos();
    PlayerTasks::SetUp();
  }
  // The player of the video on screen, once it plays.
  testing::FakeVideoPlayer* playingVideo() {
    player_.control().play(player_.control().findGroup("G1"), std::nullopt, true);
    testing::FakeVideoPlayer* playing = nullptr;
    pollUntil(
        [&] {
          for (auto* p : player_.videoPlayers())
            if (p->isDecoding()) playing = p;
          return playing != nullptr;
        },
        30s);
    return playing;
  }
};

TEST_F(PlayerTasksWithVideo, AudioSettingsSetTheLevelThePlayingVideoHas) {
  testing::FakeVideoPlayer* video = playingVideo();
  ASSERT_NE(video, nullptr);
  EXPECT_FLOAT_EQ(video->volume(), 1.0f);
  const std::string base = player_.server().baseUrl();
  auto audio = run(task("v1", "updateaudiosettings", {{"definition", {{"url", base + "/settings/audio"}}}}),
                   {{"routes", {{"/settings/audio", {{{"status", 200}, {"json", {{"mainvolume", 35}, {"hardwarevolume", 50}}}}}}}}});
  EXPECT_EQ(audio["message"], "Updated audio settings");
  EXPECT_EQ(audio["taskdone"], 1);
  // The video plays at its own level (1) times the player's: at once, no fade.
  EXPECT_TRUE(pollUntil([&] { return std::abs(video->volume() - 0.35f) < 1e-6; }, 30s)) << video->volume();
  EXPECT_TRUE(video->isDecoding());
  EXPECT_NEAR(player_.callbacks().volume().volumeLevel(), 0.35f, 1e-6);
  EXPECT_NEAR(settings::volumeLevel.get(), 0.35f, 1e-6);
  EXPECT_NEAR(player_.output().volume.value_or(-1), 0.5f, 1e-6);  // the machine's output, unmuted
  EXPECT_FALSE(player_.output().muted);

  auto refused = run(task("v2", "updateaudiosettings", {{"definition", {{"url", base + "/settings/missing"}}}}));
  EXPECT_EQ(refused["message"], "Failed to request audio settings");
  EXPECT_EQ(refused["taskdone"], 2);
  EXPECT_NEAR(video->volume(), 0.35f, 1e-6);
}

TEST_F(PlayerTasks, ServerMoveSendsTheMoveToTheOldServerThenBeatsGoToTheNewOneAndNoStateIsLost) {
  testing::FakeServer next(player_.home() / "next-server");
  next.setAnswers(json::array({RunningPlayer::answer(json::array(), groups_)}));
  // The move and a stop in one list: the stop's state must reach one of the two servers.
  const json move = task("mv", "setheartbeaturl", {{"definition", {{"heartbeatUrl", next.baseUrl()}}}});
  const json stop = task("st", "stop");
  player_.server().setAnswers(json::array({RunningPlayer::answer(json::array({move, stop}), groups_)}));

  ASSERT_TRUE(pollUntil([&] { return player_.reportedTask("mv").value("taskdone", 0) == 1; }, 30s))
      << player_.reportedTask("mv").dump();
  EXPECT_EQ(player_.reportedTask("mv")["message"], "Updated heartbeat url");
  ASSERT_TRUE(pollUntil([&] { return settings::serverHost.get() == next.baseUrl(); }, 30s));
  // The new server was tried with a beat of its own before the switch. Beats go one after the
  // other: once the new server has had one of them, a beat begun before the switch (with the old
  // address) has been heard by the old server.
  const std::size_t triedBeats = player_.heartbeats(next).size();
  ASSERT_TRUE(pollUntil([&] { return player_.heartbeats(next).size() > triedBeats; }, 30s));
  const std::size_t oldBeats = player_.heartbeats().size();
  ASSERT_TRUE(pollUntil([&] { return player_.heartbeats(next).size() >= triedBeats + 3; }, 30s));
  EXPECT_EQ(player_.heartbeats().size(), oldBeats);  // the old server hears no more
  for (const auto& beat : player_.heartbeats(next)) EXPECT_TRUE(beat["verified"].get<bool>());

  // Every state the old server did not confirm went on to the new one: the stop's is seen.
  auto seen = [&](const std::string& uuid) {
    for (const auto* server : {&player_.server(), &next}) {
      const auto t = player_.reportedTask(*server, uuid);
      if (t.value("taskdone", 0) == 1) return true;
    }
    return false;
  };
  EXPECT_TRUE(pollUntil([&] { return seen("st"); }, 30s));
  EXPECT_EQ(state().trigger.kind, TriggerKind::CLOUD_STOP);
}

}  // namespace
}  // namespace oblanto
