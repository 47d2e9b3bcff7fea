/*
 * Gives sync code a clock over a player that may not exist yet. Each call looks at the owner's
 * pointer anew: without a player the reads answer not ready, paused, position 0, rate 0 and no
 * length or latency, and the commands do nothing.
 */
#pragma once

#include <memory>
#include <optional>

#include "groups/video_clock.h"
#include "media/shared/video_player.h"

namespace oblanto {

// Video sync's view of a video model's player (which the model may still make or take over).
class VideoPlayerClock final : public VideoClock {
 public:
  explicit VideoPlayerClock(const std::shared_ptr<VideoPlayer>& player) : player_(player) {}

  bool isReady() const override {
    return player_ && player_->hasDecoder() && player_->isLikelyToKeepUp() && player_->duration().has_value();
  }
  bool isPaused() const override { return !player_ || player_->rate() == 0.0; }
  double position() const override { return player_ ? player_->presentedTime() : 0.0; }
  double rate() const override { return player_ ? player_->rate() : 0.0; }
  std::optional<double> length() const override { return player_ ? player_->duration() : std::nullopt; }
  void seekExact(double seconds) override {
    if (player_) player_->seek(seconds, true);
  }
  void setRate(double rate) override {
    if (player_) player_->playImmediately(rate);
  }
  std::optional<double> seekLatency() const override { return player_ ? player_->seekLatency() : std::nullopt; }

 private:
  // Refers to the owner's pointer instead of copying it, so a player assigned later is seen at
  // once. That pointer must outlive the clock.
  const std::shared_ptr<VideoPlayer>& player_;
};

}  // namespace oblanto
