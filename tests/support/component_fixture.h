#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "components/component_services.h"
#include "components/component_view_model.h"
#include "components/volume_view_model.h"
#include "core/volume/volume_state.h"
#include "factory/default_component_factory.h"
#include "playback/play_control.h"
#include "playback/playback_timers.h"
#include "playback/slide_view_model.h"
#include "support/content_elements.h"
#include "support/element_slide.h"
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

// A playback controller in a private home over `Timers`: manual ones the test steps, or Qt's,
// which run in real time for components over real players. Sounds are recorded, not played.
template <typename Timers>
class ControllerFixture : public ::testing::Test {
 protected:
  template <typename... TimerArgs>
  explicit ControllerFixture(TimerArgs&&... timerArgs)
      : home_("OBLANTO_HOME", dir_.path().string()), timers_(std::forward<TimerArgs>(timerArgs)...) {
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

  TempDir dir_;
  ScopedEnv home_;
  VolumeState volume_;
  Timers timers_;
  DefaultComponentFactory factory_;
  std::unique_ptr<PlayControl> control_;
  // The sounds the controller played, by name.
  std::vector<std::string> sounds_;
};

// Components on manual timers, an hour count far from the epoch.
class ComponentFixture : public ControllerFixture<ManualPlaybackTimers> {
 protected:
  ComponentFixture() : ControllerFixture(TimePoint{} + std::chrono::hours(1000)) {}
  void seconds(double s) { timers_.advance(std::chrono::milliseconds(static_cast<long long>(s * 1000 + 0.5))); }
};

// Components over real players on real-time timers, shown on a slide of their own.
class LiveComponentFixture : public ControllerFixture<QtPlaybackTimers> {
 protected:
  ~LiveComponentFixture() override {
    slideModel_.reset();
    // Players and views free their parts later: let them go, so each case starts clean.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // A slide of `elements` whose media lie in `media`; answers its model, not yet shown.
  SlideViewModel& slide(const std::string& calculated, std::vector<std::shared_ptr<ContentType>> elements,
                        const std::filesystem::path& media = "/media") {
    slideModel_.reset();
    slide_ = std::make_unique<ElementSlide>(calculated, media);
    for (auto& e : elements) slide_->add(std::move(e));
    slideModel_ = std::make_unique<SlideViewModel>(slide_.get(), Timeline::main, *control_);
    return *slideModel_;
  }
  // The slide's `i`th component as a `T`, or null.
  template <typename T>
  T* component(std::size_t i) const {
    return dynamic_cast<T*>(slideModel_->componentModels().at(i));
  }

  std::unique_ptr<ElementSlide> slide_;
  std::unique_ptr<SlideViewModel> slideModel_;
};

}  // namespace oblanto::testing
