/*
 * Imitates a video backend without decoding anything: the playhead is worked out on request from a
 * base position, a rate and the time passed on the timers' clock. Play, pause and seek move that
 * base, so a test that advances the clock sees the position follow. Failure and readiness come
 * when the test raises them.
 */
#pragma once

#include <algorithm>
#include <vector>

#include "media/shared/video_player.h"

namespace oblanto::testing {

// A player of a file of a given length whose playhead moves with the timers' clock.
class FakeVideoPlayer final : public VideoPlayer {
 public:
  FakeVideoPlayer(QUrl url, PlaybackTimers& timers, double length, int* releaseCount = nullptr)
      : VideoPlayer(std::move(url), timers), timers_(timers), length_(length), releaseCount_(releaseCount) {}

  // Playing from 5 at rate 2, ten seconds later this is 5 + 2 * 10 = 25, or the file's length if
  // that is less.
  double currentTime() const override {
    if (!moving_) return base_;
    const double elapsed = std::chrono::duration<double>(timers_.now() - since_).count();
    return std::min(base_ + backendRate_ * elapsed, length_);
  }
  std::optional<double> duration() const override { return length_; }
  bool isLikelyToKeepUp() const override { return ready_; }
  bool canPlaySlowForward() const override { return slowForward; }
  bool canPlayFastForward() const override { return fastForward; }
  void setVolume(float v) override {
    volume_ = v;
    volumes.push_back(v);
  }
  float volume() const override { return volume_; }
  void selectSubtitles(std::vector<std::string> languages) override { subtitleLanguages = std::move(languages); }
  bool hasDecoder() const override { return decoder_; }
  bool isDecoding() const override { return decoder_ && moving_; }

  void fail() { emit failed(); }
  void becomeReady() {
    ready_ = true;
    emit likelyToKeepUpChanged();
  }

  bool slowForward = true;
  bool fastForward = true;
  std::vector<double> seeks;
  std::vector<float> volumes;
  std::optional<std::vector<std::string>> subtitleLanguages;
  int releases = 0;

 protected:
  void backendPlay(double rate) override {
    // Taken before the start time and rate change, because currentTime() still needs the old ones;
    // a new rate then continues from the same place.
    base_ = currentTime();
    since_ = timers_.now();
    backendRate_ = rate;
    moving_ = rate > 0;
    decoder_ = true;
  }
  void backendPause() override {
    base_ = currentTime();
    moving_ = false;
  }
  void backendSeek(double seconds, bool) override {
    // Keeps the target as asked, while the playhead is clamped: 65 in a 60 second file records 65
    // and stands at 60.
    seeks.push_back(seconds);
    base_ = std::clamp(seconds, 0.0, length_);
    since_ = timers_.now();
  }
  void backendRelease() override {
    ++releases;
    // A repeated release without a play between counts in releases but not here. The counter
    // belongs to the test and can be read after the player is gone.
    if (releaseCount_ != nullptr && decoder_) ++*releaseCount_;
    moving_ = false;
    decoder_ = false;
  }

 private:
  PlaybackTimers& timers_;
  double length_;
  int* releaseCount_;
  double base_ = 0;
  double backendRate_ = 0;
  TimePoint since_{};
  bool moving_ = false;
  bool decoder_ = true;
  bool ready_ = false;
  float volume_ = 1.0f;
};

}  // namespace oblanto::testing
