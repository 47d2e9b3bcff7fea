#pragma once

#include <QElapsedTimer>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace oblanto {

// How long a video player's seeks take to show their first frame: the wait for one seek, and the
// median of the last ones. Main thread only.
class SeekWait {
 public:
  // A seek to `ms` went out from `fromMs`, the latest time the player had shown or decoded.
  void started(qint64 ms, qint64 fromMs) {
    target_ = ms;
    forward_ = ms > fromMs + kLandingMs;
    clock_.start();
  }
  // A frame of stream time `ms` was shown: the first one near the target ends the wait, and after
  // a seek forward any one past the target, as the frames from before the seek all lie behind it.
  // A loaded machine may leave out the first frames of the seek, which then lands further on.
  void shown(qint64 ms) {
    if (!awaited()) return;
    const bool landed = std::llabs(ms - *target_) <= kLandingMs || (forward_ && ms >= *target_);
    if (!landed) return;
    samples_.push_back(static_cast<double>(clock_.nsecsElapsed()) / 1e9);
    if (samples_.size() > kSamples) samples_.erase(samples_.begin());
    target_.reset();
  }
  // A seek awaits its frame. One that shows nothing near its target for a while (the file's end,
  // a key frame far off) is given up on.
  bool awaited() const { return target_ && clock_.isValid() && clock_.elapsed() < kGiveUpMs; }
  std::optional<qint64> target() const { return awaited() ? target_ : std::nullopt; }
  void forget() { target_.reset(); }
  // Seconds, the median of the last seeks; none before the first.
  std::optional<double> median() const {
    if (samples_.empty()) return std::nullopt;
    std::vector<double> sorted = samples_;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    return sorted[sorted.size() / 2];
  }

 private:
  // A frame this close to a seek's target is the seek's first.
  static constexpr qint64 kLandingMs = 100;
  static constexpr std::size_t kSamples = 15;
  static constexpr qint64 kGiveUpMs = 2000;

  std::optional<qint64> target_;
  bool forward_ = false;
  QElapsedTimer clock_;
  std::vector<double> samples_;  // seconds, oldest first
};

}  // namespace oblanto
