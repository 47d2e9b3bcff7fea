/*
 * Keeps a component's output at its own volume times the player's level and moves between levels
 * in timed steps. setVolume, stop and fadeInOnAppear go through the main thread into fade(), and
 * scheduleTick then applies one ramp level per timer shot until the last tick. One timer id is the
 * whole fade state, so a new fade first cancels the old one.
 */
#include "components/volume_view_model.h"

#include <algorithm>
#include <chrono>

#include "components/model/templated_text.h"
#include "components/model/volume_fade_rules.h"
#include "core/main_thread.h"
#include "core/volume/volume_state.h"
#include "playback/play_control.h"

namespace oblanto {

VolumeViewModel::VolumeViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                                 QObject* parent)
    : ComponentViewModel(std::move(content), std::move(ref), control, parent) {
  if (element().data && element().data->volume()) volume_ = *element().data->volume();
  VolumeState& state = control.volumeState();
  volumeChanged_ = connect(&state, &VolumeState::volumeLevelChanged, this, [this](float level) {
    // Without this the next tick of a running fade would overwrite the new level. A level of 0.5
    // with volume_ at 0.8 gives 0.4.
    cancelFade();
    applyVolume(level * volume_);
  });
}

VolumeViewModel::~VolumeViewModel() {
  // Both callbacks capture this, so neither may outlive the object.
  disconnect(volumeChanged_);
  cancelFade();
}

float VolumeViewModel::playerLevel() const { return control().volumeState().volumeLevel(); }

std::optional<std::string> VolumeViewModel::templatedURL() const {
  auto source = sourceURLText(element());
  if (!source) return std::nullopt;
  return renderTemplatedText(*source, mustacheData());
}

void VolumeViewModel::applyVolume(float) {}

float VolumeViewModel::currentVolume() const { return 0.0f; }

void VolumeViewModel::stop(double seconds) {
  ComponentViewModel::stop(seconds);
  // volume_ stays as it is, so a later fadeInOnAppear rises to it again.
  runOnMainSync([this, seconds] { fade(currentVolume(), 0.0f, seconds); });
}

void VolumeViewModel::setVolume(float level, double duration) {
  runOnMainSync([this, level, duration] {
    cancelFade();
    const float clamped = VolumeRamp::clamp(level);
    if (clamped != volume_) {
      volume_ = clamped;
      emit volumeChanged();
    }
    fade(currentVolume(), volume_ * playerLevel(), duration);
  });
}

void VolumeViewModel::fade(float from, float to, double duration) {
  cancelFade();
  if (VolumeRamp::isImmediate(from, to, duration)) {
    applyVolume(to);
    return;
  }
  const VolumeRamp ramp = VolumeRamp::plan(from, to, duration);
  applyVolume(from);
  scheduleTick(1, ramp);
}

void VolumeViewModel::scheduleTick(std::size_t tick, VolumeRamp ramp) {
  // Adding 0.5 rounds to the nearest millisecond: 0.0336 s becomes 34.1 and is cut to 34.
  const auto interval = std::chrono::milliseconds(static_cast<long long>(ramp.interval * 1000.0 + 0.5));
  fadeTimer_ = control().timers().start(interval, [this, tick, ramp] {
    // The timer has fired and its id is spent; after the last tick isFading() is false.
    fadeTimer_.reset();
    applyVolume(ramp.level(tick));
    if (tick < ramp.ticks) scheduleTick(tick + 1, ramp);
  });
}

void VolumeViewModel::fadeInOnAppear(double fadeDurationOnAppear) {
  runOnMainSync([this, fadeDurationOnAppear] {
    fade(0.0f, volume_ * playerLevel(), fadeInDuration(element(), fadeDurationOnAppear));
  });
}

void VolumeViewModel::cancelFade() {
  if (fadeTimer_) control().timers().cancel(*fadeTimer_);
  fadeTimer_.reset();
}

}  // namespace oblanto
