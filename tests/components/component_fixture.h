/*
 * Gives component tests a real PlayControl whose clock stands still until a test moves it.
 * element() builds a content record with fixed values, make() turns it into a view model bound to
 * the fixture's controller, and seconds() lets timers fire. services() and layers() reach the
 * objects that belong to that same controller, so what a test sets there is what its models meet.
 */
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
#include "playback/play_control.h"
#include "support/temp_dir.h"

namespace oblanto::testing {

// A bare tree node: enough for the lookups of the hand-over (program, channel, root).
class StubNode final : public PlayNode {
 public:
  // The parent is a plain pointer that the node does not own, so the parent has to outlive it.
  StubNode(std::string id, PlaylistLevel level, const PlayNode* parent = nullptr)
      : id_(std::move(id)), level_(level), parent_(parent) {}
  const std::string& id() const override { return id_; }
  const std::string& name() const override { return id_; }
  // Returned by reference, hence the member: a temporary string would be gone before the caller
  // read it.
  const std::string& syncId() const override { return empty_; }
  const std::string& rfid() const override { return empty_; }
  std::optional<PlaylistLevel> type() const override { return level_; }
  const PlayNode* parent() const override { return parent_; }
  std::size_t childCount() const override { return 0; }
  const PlayNode* child(std::size_t) const override { return nullptr; }
  PlaybackType mode() const override { return PlaybackType::next; }
  bool leading() const override { return false; }
  bool random() const override { return false; }
  std::string calculated() const override { return "infinite"; }
  bool isValid(TimePoint) const override { return true; }

 private:
  std::string id_, empty_;
  PlaylistLevel level_;
  const PlayNode* parent_;
};

// A sounding component whose output is a number: records every level applied to it.
class RecordingSound final : public VolumeViewModel {
 public:
  using VolumeViewModel::VolumeViewModel;
  // Keeps the latest level in output, so currentVolume() answers like a player that obeyed at
  // once.
  void applyVolume(float level) override {
    output = level;
    applied.push_back(level);
  }
  float currentVolume() const override { return output; }
  float output = 0;
  std::vector<float> applied;
};

// Fills params and data, which refOf() reads without a check. The position is x 0.1, y 0.2, z 0,
// width 0.3 and height 0.4; tests work out drags and resets from these numbers, so a change here
// breaks them.
inline std::shared_ptr<ContentType> element(const std::string& id, ComponentType kind) {
  auto c = std::make_shared<ContentType>();
  c->id = id;
  c->params = std::make_shared<ContentParamsType>();
  c->params->name = id + "-name";
  c->params->time.durationtype = "infinite";
  c->params->position = {"relative", 0.1f, 0.2f, 0.0f, 0.3f, 0.4f};
  c->data = std::make_shared<DataType>();
  c->data->type = kind;
  return c;
}

inline ContentRef refOf(const ContentType& c) {
  ContentRef ref;
  ref.id = c.id;
  ref.name = c.params->name;
  ref.kind = std::string(keywordOf(c.data->type));
  return ref;
}

// A playback controller over manual timers in a private home.
class ComponentFixture : public ::testing::Test {
 protected:
  // Starting 1000 hours after the epoch puts a default TimePoint well in the past.
  ComponentFixture() : home_("OBLANTO_HOME", dir_.path().string()), timers_(TimePoint{} + std::chrono::hours(1000)) {
    PlaybackEnvironment env;
    env.timers = &timers_;
    env.factory = &factory_;
    env.contentDirectory = [this] { return dir_.path(); };
    control_ = std::make_unique<PlayControl>(env);
  }

  template <typename T = ComponentViewModel>
  std::shared_ptr<T> make(std::shared_ptr<ContentType> c) {
    // Has to come before the move: afterwards c is null and refOf() would read through it.
    ContentRef ref = refOf(*c);
    return std::make_shared<T>(std::move(c), ref, *control_);
  }
  template <typename T = ComponentViewModel>
  std::shared_ptr<T> make(const std::string& id, ComponentType kind = ComponentType::shape) {
    return make<T>(element(id, kind));
  }
  ComponentServices& services() { return ComponentServices::of(*control_); }
  FlingoViewModel& layers() { return services().flingos(); }
  // Adding 0.5 rounds to the nearest millisecond where the cast alone would cut off: 2.0006 s
  // gives 2001, not 2000. This holds for values from 0 up.
  void seconds(double s) { timers_.advance(std::chrono::milliseconds(static_cast<long long>(s * 1000 + 0.5))); }

  // The order matters. home_ takes its path from dir_, and control_ was given pointers to timers_
  // and factory_, so it comes last and is destroyed first.
  TempDir dir_;
  ScopedEnv home_;
  ManualPlaybackTimers timers_;
  DefaultComponentFactory factory_;
  std::unique_ptr<PlayControl> control_;
};

}  // namespace oblanto::testing
