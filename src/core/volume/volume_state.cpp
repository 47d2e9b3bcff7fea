/*
 * Keeps the volume in step with its setting: a call on any thread stores the target, then the main
 * thread applies it at once or through timer ticks.
 */
#include "core/volume/volume_state.h"

#include <QMetaObject>

#include "base/settings/settings.h"
#include "core/main_thread.h"

namespace oblanto {

VolumeState::VolumeState(QObject* parent) : QObject(parent), volumeLevel_(settings::volumeLevel.get()) {
  fadeTimer_.setTimerType(Qt::PreciseTimer);
  connect(&fadeTimer_, &QTimer::timeout, this, [this] {
    // Ticks count from 1, so the last one, equal to the planned number, publishes the final level
    // before the timer stops.
    publish(fade_.level(++fadeTick_));
    if (fadeTick_ >= fade_.ticks) fadeTimer_.stop();
  });
}

void VolumeState::publish(float level) {
  if (level == volumeLevel()) return;
  volumeLevel_.store(level, std::memory_order_release);
  emit volumeLevelChanged(level);
}

void VolumeState::setVolume(float level, std::chrono::duration<double> duration) {
  const float target = VolumeRamp::clamp(level);
  settings::volumeLevel.set(target);
  const float current = volumeLevel();
  if (VolumeRamp::isImmediate(current, target, duration.count())) {
    runOnMainSync([this, target] {
      // Stopped first, or a running fade would overwrite the new level.
      fadeTimer_.stop();
      publish(target);
    });
    return;
  }
  const VolumeRamp fade = VolumeRamp::plan(current, target, duration.count());
  QMetaObject::invokeMethod(this, [this, fade] {
    fadeTimer_.stop();
    fade_ = fade;
    fadeTick_ = 0;
    // Seconds become whole milliseconds, rounded: 0.0167 gives 17.
    fadeTimer_.start(std::chrono::milliseconds(static_cast<long long>(fade.interval * 1000.0 + 0.5)));
  });
}

}  // namespace oblanto
