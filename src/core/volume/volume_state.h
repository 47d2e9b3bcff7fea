#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstddef>

#include "base/model/volume_ramp.h"

namespace oblanto {

// The player's own volume level (0...1), observed by the sounding components and the local API.
// The player makes one, on the main thread, and every controller and task reaches that one. Kept
// in the settings; changed at once or as a fade. The level changes on the main thread only.
class VolumeState : public QObject {
  Q_OBJECT
  Q_PROPERTY(float volumeLevel READ volumeLevel NOTIFY volumeLevelChanged)

 public:
  explicit VolumeState(QObject* parent = nullptr);

  // Any thread.
  float volumeLevel() const { return volumeLevel_.load(std::memory_order_acquire); }
  // Main thread.
  bool isFading() const { return fadeTimer_.isActive(); }

  // Any thread. The setting takes the target at once, also when a fade follows.
  void setVolume(float level, std::chrono::duration<double> duration);

 signals:
  void volumeLevelChanged(float level);

 private:
  void publish(float level);

  // Written on the main thread only; read from the task threads as well.
  std::atomic<float> volumeLevel_;
  QTimer fadeTimer_;
  VolumeRamp fade_;
  std::size_t fadeTick_ = 0;  // ticks of fade_ applied so far
};

}  // namespace oblanto
