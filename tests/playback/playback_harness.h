/*
 * Runs the real play controller in a test process with each outside dependency replaced by
 * something a test can set or read. A test adds groups, calls start(), moves the clock and then
 * reads the slides on show or the collected plays. The environment's callbacks capture this
 * harness, so the controller must not outlive it. Disk, home folder and managed settings all point
 * into one temporary folder, which keeps a test away from the settings of the machine it runs on.
 */
#pragma once

// A player without a window on a hand-moved clock: content groups built in code (with their
// "schedules.xml" on disk), the stand-in component factory and a collector of slide plays.

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/settings/settings.h"
#include "playback/headless_slide_driver.h"
#include "playback/main_play_control.h"
#include "schedule_test_support.h"
#include "support/recording_component_factory.h"
#include "support/temp_dir.h"
#include "support/tree_node.h"

namespace oblanto::testing {

// Owns its strings, so a play can still be read after the tree that held the slide has been
// removed or loaded anew.
struct RecordedPlay {
  std::string slide;
  std::string trigger;
  PLAYER_STATE playerState;
  SCHEDULER_STATE schedulerState;
  TimePoint start;
  TimePoint end;
};

class CollectingRecorder final : public SlidePlayRecorder {
 public:
  void slidePlayed(const PlaybackState& state, const PlayNode& slide, TimePoint start, TimePoint end) override {
    // Stored before it is handed on, so plays holds the entry by the time forward runs.
    plays.push_back({slide.id(), state.trigger.description(), state.playerState, state.schedulerState, start, end});
    if (forward != nullptr) forward->slidePlayed(state, slide, start, end);
  }
  std::vector<RecordedPlay> plays;
  SlidePlayRecorder* forward = nullptr;  // also hands each play on, e.g. to the play log
};

class PlaybackHarness {
 public:
  using TreeMaker = std::function<std::unique_ptr<TreeNode>()>;

  explicit PlaybackHarness(TimePoint start = localTime("2026-12-16 08:00"))
      : homeEnv_("OBLANTO_HOME", home_.path().string()),
        managedEnv_("OBLANTO_MANAGED_CONFIG", (home_.path() / "no-managed.json").string()),
        timers(start) {
    std::filesystem::create_directories(contentRoot());
  }

  // makers_ is declared last and would be destroyed first, though the controller's loadGroup
  // callback reads it. Resetting here ends the driver, then the controller it was built on, while
  // the other members still live.
  ~PlaybackHarness() {
    driver.reset();
    control.reset();
  }

  std::filesystem::path contentRoot() const { return home_.path() / "content"; }

  // A group folder; its tree is made anew at every load.
  void addGroup(const std::string& name, TreeMaker maker, const std::string& schedulesXml = "") {
    std::filesystem::create_directories(contentRoot() / name);
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // controller can read it. An empty text writes no file.
    if (!schedulesXml.empty()) std::ofstream(contentRoot() / name / "schedules.xml") << schedulesXml;
    makers_[name] = std::move(maker);
  }
  void removeGroup(const std::string& name) {
    std::filesystem::remove_all(contentRoot() / name);
    makers_.erase(name);
  }

  PlaybackEnvironment environment() {
    PlaybackEnvironment env;
    env.timers = &timers;
    env.factory = &factory;
    env.playRecorder = &recorder;
    env.timeZone = [] { return berlin(); };
    // Every draw is 0, which makes shuffled orders repeatable.
    env.random = [](std::size_t) { return std::size_t{0}; };
    env.contentDirectory = [this] { return contentRoot(); };
    env.serialNumber = [] { return std::string("TESTSERIAL01"); };
    env.loadGroup = [this](const std::string& name, const std::filesystem::path& groups) -> std::shared_ptr<const PlayNode> {
      auto it = makers_.find(name);
      if (it == makers_.end()) return nullptr;
      std::shared_ptr<TreeNode> root = it->second();
      if (root) root->setPath(groups / name);
      return root;
    };
    // Read through the harness at each call, so a test may flip sleeping while the player runs.
    env.isSleeping = [this] { return sleeping; };
    // Taken when start() builds the environment, so a test must set its maker before that.
    env.makeSyncController = makeSyncController;
    return env;
  }

  // Makes the controller and runs its start until the first content plays.
  MainPlayControl& start() {
    control = std::make_unique<MainPlayControl>(environment());
    driver = std::make_unique<HeadlessSlideDriver>(*control);
    control->start();
    timers.runDue();
    return *control;
  }

  void advance(std::chrono::milliseconds d) { timers.advance(d); }
  // Parts below a millisecond are cut off: 1.5 becomes 1500 ms.
  void seconds(double s) { timers.advance(std::chrono::milliseconds(static_cast<long long>(s * 1000))); }

  // Needs start() first, as control is null until then. A layer without a model or slide gives
  // "-".
  std::string slideOn(Timeline t) const {
    const SlideViewModel* model = control->current().layer(t).model();
    return model != nullptr && model->slide() != nullptr ? model->slide()->id() : "-";
  }
  std::string mainSlide() const { return slideOn(Timeline::main); }
  std::string program() const {
    const PlayNode* p = control->current().observableProgram().program();
    return p != nullptr ? p->id() : "-";
  }
  const PlaybackState& state() const { return control->current().state(); }

  testing::TempDir home_;
  ScopedEnv homeEnv_;
  ScopedEnv managedEnv_;
  ManualPlaybackTimers timers;
  RecordingComponentFactory factory;
  CollectingRecorder recorder;
  bool sleeping = false;
  // Handed to the controller as its maker of sync controllers.
  std::function<std::unique_ptr<SyncController>(bool master)> makeSyncController;
  std::unique_ptr<MainPlayControl> control;
  std::unique_ptr<HeadlessSlideDriver> driver;

 private:
  std::map<std::string, TreeMaker> makers_;
};

}  // namespace oblanto::testing
