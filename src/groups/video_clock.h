#pragma once

#include <optional>

namespace oblanto {

// What video sync reads and drives of one video player. Main thread only.
class VideoClock {
 public:
  virtual ~VideoClock() = default;
  // The file is open and the player can be positioned.
  virtual bool isReady() const = 0;
  // Not asked to play.
  virtual bool isPaused() const = 0;
  // Seconds into the video: the time of the frame last handed to the view plus the time since,
  // at the current rate.
  virtual double position() const = 0;
  // 0 while paused.
  virtual double rate() const = 0;
  // The file's length once known.
  virtual std::optional<double> length() const = 0;
  // Shows the frame of `seconds` exactly, keeping the rate.
  virtual void seekExact(double seconds) = 0;
  // Plays at `rate` from now on; 0 holds the picture.
  virtual void setRate(double rate) = 0;
  // How long an exact seek takes until its first frame is shown (a running median), none before
  // the first.
  virtual std::optional<double> seekLatency() const = 0;
};

}  // namespace oblanto
