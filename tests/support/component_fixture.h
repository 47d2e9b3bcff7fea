#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "components/component_services.h"
#include "components/component_view_model.h"
#include "components/default_component_factory.h"
#include "components/volume_view_model.h"
#include "core/volume/volume_state.h"
#include "playback/play_control.h"
#include "support/content_elements.h"
#include "support/temp_dir.h"

namespace oblanto::testing {

// A sounding component whose output is a number: records every level applied to it.
class RecordingSound final : public VolumeViewModel {
 public:
  using VolumeViewModel::VolumeViewModel;
  void applyVolume(float level) override {
    output = level;
    applied.push_back(level);
  }
  float currentVolume() const override { return output; }
  float output = 0;
  std::vector<float> applied;
};

// A playback controller over manual timers in a private home, its sounds recorded.
class ComponentFixture : public ::testing::Test {
 protected:
  ComponentFixture() : home_("OBLANTO_HOME", dir_.path().string()), timers_(TimePoint{} + std::chrono::hours(1000)) {
    PlaybackEnvironment env;
    env.timers = &timers_;
    env.factory = &factory_;
    env.volumeState = &volume_;
    env.contentDirectory = [this] { return dir_.path(); };
    env.playSound = [this](const std::string& sound, float) { sounds_.push_back(sound); };
    control_ = std::make_unique<PlayControl>(env);
  }

  template <typename T = ComponentViewModel>
  std::shared_ptr<T> make(std::shared_ptr<ContentType> c) {
    ContentRef ref = refOf(*c);
    return std::make_shared<T>(std::move(c), ref, *control_);
  }
  template <typename T = ComponentViewModel>
  std::shared_ptr<T> make(const std::string& id, ComponentType kind = ComponentType::shape) {
    return make<T>(element(id, kind));
  }
  ComponentServices& services() { return ComponentServices::of(*control_); }
  FlingoViewModel& layers() { return services().flingos(); }
  void seconds(double s) { timers_.advance(std::chrono::milliseconds(static_cast<long long>(s * 1000 + 0.5))); }

  TempDir dir_;
  ScopedEnv home_;
  VolumeState volume_;
  ManualPlaybackTimers timers_;
  DefaultComponentFactory factory_;
  std::unique_ptr<PlayControl> control_;
  // The sounds the controller played, by name.
  std::vector<std::string> sounds_;
};

}  // namespace oblanto::testing
