/*
 * Keeps the current volume level and moves it to a requested one, at once or in timer steps. A
 * request stores its clamped target in the settings first, so the setting holds the end level
 * while a fade runs. Both paths stop a running fade, and publish() drops unchanged levels.
 */
#include "tasks/volume_state.h"

#include <QMetaObject>

#include "core/main_thread.h"
#include "core/settings/settings.h"

namespace oblanto {

VolumeState::VolumeState(QObject* parent) : QObject(parent), volumeLevel_(settings::volumeLevel.get()) {
  fadeTimer_.setTimerType(Qt::PreciseTimer);
  connect(&fadeTimer_, &QTimer::timeout, this, [this] {
    const auto tick = fade_.next(volumeLevel_);
    publish(tick.level);
    if (tick.finished) fadeTimer_.stop();
  });
}

void VolumeState::publish(float level) {
  if (level == volumeLevel_) return;
  volumeLevel_ = level;
  emit volumeLevelChanged(level);
}

void VolumeState::setVolume(float level, std::chrono::duration<double> duration) {
  const float target = VolumeFade::clamp(level);
  settings::volumeLevel.set(target);
  const float current = volumeLevel_;
  if (VolumeFade::isImmediate(current, target, duration)) {
    runOnMainSync([this, target] {
      fadeTimer_.stop();
      publish(target);
    });
    return;
  }
  const VolumeFade fade = VolumeFade::plan(current, target, duration);
  QMetaObject::invokeMethod(this, [this, fade] {
    fadeTimer_.stop();
    fade_ = fade;
    // Rounds to whole milliseconds: 0.0167 s becomes 16.7 + 0.5 = 17.2, cut to 17.
    fadeTimer_.start(std::chrono::milliseconds(static_cast<long long>(fade.interval.count() * 1000.0 + 0.5)));
  });
}

}  // namespace oblanto
