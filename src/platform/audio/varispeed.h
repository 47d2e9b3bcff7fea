#pragma once

#include <cstddef>
#include <vector>

struct SRC_STATE_tag;

namespace oblanto {

// Plays interleaved float frames faster or slower, and so higher or lower, like a tape run at
// another speed: `speed` 2 makes half as many frames. Not thread-safe.
class Varispeed {
 public:
  // `speed` as canPlay() accepts.
  Varispeed(int channels, double speed);
  ~Varispeed();
  Varispeed(const Varispeed&) = delete;
  Varispeed& operator=(const Varispeed&) = delete;

  // Whether the converter can play at `speed`: finite and within its range.
  static bool canPlay(double speed);
  // False when the converter could not be made (logged).
  bool ok() const { return state_ != nullptr; }
  // Appends the converted frames of `frames` input frames to `out`. `last` marks the end of the
  // input: the converter's own delay is then emptied too.
  void process(const float* in, std::size_t frames, bool last, std::vector<float>& out);

 private:
  SRC_STATE_tag* state_ = nullptr;
  int channels_ = 0;
  double ratio_ = 1.0;
};

}  // namespace oblanto
