#pragma once

// The player's own wiring as the application makes it (the main controller, the player services
// with the heartbeat, its task handler and content downloads), run in the test process against
// the fake management server. Only the content-group loader is the test's:
// it makes a small tree for every group folder that holds an "index.xml".

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include <nlohmann/json.hpp>

#include "app/player_callbacks.h"
#include "app/player_services.h"
#include "base/logging/logging_setup.h"
#include "base/settings/settings.h"
#include "factory/default_component_factory.h"
#include "heartbeat/fake_server.h"
#include "heartbeat/test_keys.h"
#include "media/shared/fake_video_player.h"
#include "platform/audio/audio_hardware.h"
#include "platform/audio/system_audio.h"
#include "playback/fixture_trees.h"
#include "playback/headless_slide_driver.h"
#include "playback/main_play_control.h"
#include "playback/playback_timers.h"
#include "support/event_loop_wait.h"
#include "support/recording_component_factory.h"
#include "support/temp_dir.h"

namespace oblanto::testing {

// root <name> > channel <name>-ch > programs <name>-p1 (main 2 x 10 s) and <name>-p2 (main 2 x 5 s).
inline std::shared_ptr<const PlayNode> smallGroup(const std::string& name) {
  auto root = std::make_shared<TreeNode>(name, PlaylistLevel::root);
  TreeNode& channel = root->add(name + "-ch", PlaylistLevel::channel);
  addTimeline(channel.add(name + "-p1", PlaylistLevel::program), name + "-p1-main", 2, "10", true);
  addTimeline(channel.add(name + "-p2", PlaylistLevel::program), name + "-p2-main", 2, "5", true);
  return root;
}

// root <name> > channel > program <name>-video > main: one endless slide that shows a video.
inline std::shared_ptr<const PlayNode> videoGroup(const std::string& name) {
  auto root = std::make_shared<TreeNode>(name, PlaylistLevel::root);
  TreeNode& timeline = root->add(name + "-ch", PlaylistLevel::channel)
                           .add(name + "-video", PlaylistLevel::program)
                           .add(name + "-video-main", PlaylistLevel::timeline);
  timeline.setLeading(true);
  ContentRef film;
  film.id = name + "-film";
  film.name = "film";
  film.kind = "video";
  timeline.add(name + "-video-s1", PlaylistLevel::slide).setCalculated("infinite").addContent(film);
  return root;
}

inline std::string readText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The machine's output device: one device that keeps what is written to it.
class OutputDevice final : public AudioHardware {
 public:
  std::optional<float> volume = 0.2f;
  bool muted = true;
  DefaultDevice defaultOutputDevice() override { return {DefaultDeviceStatus::ok, 1}; }
  bool hasProperty(uint32_t, AudioProperty) override { return true; }
  std::optional<bool> isSettable(uint32_t, AudioProperty) override { return true; }
  std::optional<float> readVolume(uint32_t) override { return volume; }
  std::optional<bool> readMute(uint32_t) override { return muted; }
  bool writeVolume(uint32_t, float v) override {
    volume = v;
    return true;
  }
  bool writeMute(uint32_t, bool m) override {
    muted = m;
    return true;
  }
};

class RunningPlayer {
 public:
  explicit RunningPlayer(const std::string& serial = "E2E-PLAYER") {
    {
      std::ofstream(home_ / "managed.json") << nlohmann::json{{"MDMSerial", serial}}.dump();
      std::filesystem::permissions(home_ / "managed.json",
                                   std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    preparedKeyFolder(home_ / "config" / "keys");
    settings::serverHost.set(server_.baseUrl());
    // The player's log in its home; the console shows errors and warnings.
    configureLogging();
  }

  ~RunningPlayer() {
    stop();
    shutdownLogging();
  }

  // Before start(): the groups hold a video slide, played by the player's own component models
  // over a player of a film that never ends, and shown as soon as a layer publishes it.
  void playVideos() { videos_ = true; }

  // The controller, then the heartbeat wired to it as start-up does.
  void start() {
    services_ = std::make_unique<PlayerServices>(systemAudio_);
    PlaybackEnvironment env;
    env.timers = &timers_;
    env.factory = videos_ ? static_cast<ComponentFactory*>(&videoFactory_) : &factory_;
    env.volumeState = &services_->volumeState();
    env.loadGroup = [this](const std::string& name, const std::filesystem::path& groups) -> std::shared_ptr<const PlayNode> {
      ++loads_;
      if (!std::filesystem::exists(groups / name / "index.xml")) return nullptr;
      return videos_ ? videoGroup(name) : smallGroup(name);
    };
    control_ = std::make_unique<MainPlayControl>(std::move(env));
    if (videos_) driver_ = std::make_unique<HeadlessSlideDriver>(*control_);
    control_->start();
    services_->startHeartbeat(control_.get());
  }

  // The order of the player's own shutdown: the callbacks let go of their waiters, then the
  // heartbeat stops, then the controller goes.
  void stop() {
    if (services_) services_->stop();
    driver_.reset();
    control_.reset();
    services_.reset();
  }

  std::vector<nlohmann::json> heartbeats(const FakeServer& server) const {
    std::vector<nlohmann::json> out;
    for (auto& r : server.requests())
      if (r["path"] == "/1.0/heartbeat") out.push_back(r);
    return out;
  }
  std::vector<nlohmann::json> heartbeats() const { return heartbeats(server_); }

  // The latest state of a task that a heartbeat to `server` carried, empty when none did.
  nlohmann::json reportedTask(const FakeServer& server, const std::string& uuid) const {
    nlohmann::json latest = nlohmann::json::object();
    for (const auto& beat : heartbeats(server)) {
      const auto& tasks = beat["heartbeat"]["tasks"];
      if (tasks.is_object() && tasks.contains(uuid)) latest = tasks[uuid];
    }
    return latest;
  }
  nlohmann::json reportedTask(const std::string& uuid) const { return reportedTask(server_, uuid); }

  // Waits (pumping events) until a heartbeat reported the task as ended; its last state.
  nlohmann::json finalReport(const std::string& uuid, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    nlohmann::json state;
    pollUntil(
        [&] {
          state = reportedTask(uuid);
          return state.value("taskdone", 0) != 0;
        },
        limit);
    return state;
  }

  // The heartbeat answer: a registered player with a 1 s interval and these tasks.
  static nlohmann::json answer(const nlohmann::json& tasks, const nlohmann::json& contentgroups = nlohmann::json::array()) {
    return {{"payload",
             {{"registration_status", 1}, {"heartbeat_frequency", 1}, {"contentgroups", contentgroups}, {"tasks", tasks}}}};
  }

  const TempDir& home() const { return home_; }
  FakeServer& server() { return server_; }
  MainPlayControl& control() { return *control_; }
  PlayerCallbacks& callbacks() { return *services_->callbacks(); }
  std::filesystem::path live() const { return home_.path() / "data" / "live"; }
  int loads() const { return loads_; }
  const OutputDevice& output() const { return *output_; }
  // The video players made so far (playVideos), oldest first.
  const std::vector<FakeVideoPlayer*>& videoPlayers() const { return videoPlayers_; }

 private:
  TempDir home_;
  ScopedEnv env_{"OBLANTO_HOME", home_.path().string()};
  ScopedEnv managed_{"OBLANTO_MANAGED_CONFIG", (home_ / "managed.json").string()};
  FakeServer server_{home_ / "server"};
  QtPlaybackTimers timers_;
  RecordingComponentFactory factory_;
  std::vector<FakeVideoPlayer*> videoPlayers_;
  DefaultComponentFactory videoFactory_{[this](const QUrl& url, PlaybackTimers& timers) {
    auto* player = new FakeVideoPlayer(url, timers, 24 * 3600.0);
    videoPlayers_.push_back(player);
    return sharedVideoPlayer(player);
  }};
  bool videos_ = false;
  std::shared_ptr<OutputDevice> output_ = std::make_shared<OutputDevice>();
  SystemAudio systemAudio_{output_, [](const std::string&) {}};
  std::unique_ptr<PlayerServices> services_;  // holds the volume level the controller plays at
  std::unique_ptr<MainPlayControl> control_;
  std::unique_ptr<HeadlessSlideDriver> driver_;
  int loads_ = 0;
};

}  // namespace oblanto::testing
