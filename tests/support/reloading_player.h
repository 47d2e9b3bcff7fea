#pragma once

// The player's controller over a content folder, with the component models of real decoding and
// real-time Qt timers at ten in the morning (the default content's day part), no window; plays go
// to `plays` when given. A reload decodes on a worker when `decodeOffMain`, else on the main
// thread (the old way, for comparing).

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "core/main_thread.h"
#include "core/volume/volume_state.h"
#include "factory/default_component_factory.h"
#include "playback/headless_slide_driver.h"
#include "playback/main_play_control.h"
#include "playback/model/group_play_node.h"
#include "playback/schedule_test_support.h"
#include "playback/slide_view_model.h"
#include "support/event_loop_wait.h"

namespace oblanto::testing {

class MorningClock final : public Clock {
 public:
  TimePoint now() const override { return start_ + (std::chrono::system_clock::now() - real_); }

 private:
  TimePoint start_ = localTime("2026-12-16 10:00");
  TimePoint real_ = std::chrono::system_clock::now();
};

struct ReloadingPlayer {
  ReloadingPlayer(std::filesystem::path content, bool decodeOffMain, SlidePlayRecorder* plays = nullptr)
      : control(environment(std::move(content), decodeOffMain, plays)), driver(control) {
    control.start();
  }
  PlaybackEnvironment environment(std::filesystem::path content, bool decodeOffMain, SlidePlayRecorder* plays) {
    PlaybackEnvironment env;
    env.timers = &timers;
    env.factory = &factory;
    env.volumeState = &volume;
    env.playRecorder = plays;
    env.timeZone = [] { return berlin(); };
    env.random = [](std::size_t) { return std::size_t{0}; };
    env.contentDirectory = [content] { return content; };
    env.serialNumber = [] { return std::string("TESTSERIAL01"); };
    env.loadGroup = loadGroupPlayNode;
    if (decodeOffMain)
      env.offMainThread = [this](std::function<void()> work, std::function<void()> done) {
        runOffMainThread(std::move(work), std::move(done), &control);
      };
    return env;
  }
  std::string mainSlide() const {
    const SlideViewModel* m = control.current().layer(Timeline::main).model();
    return m != nullptr && m->slide() != nullptr ? m->slide()->id() : "-";
  }

  MorningClock clock;
  QtPlaybackTimers timers{clock};
  DefaultComponentFactory factory;
  VolumeState volume;
  MainPlayControl control;
  HeadlessSlideDriver driver;
};

}  // namespace oblanto::testing
