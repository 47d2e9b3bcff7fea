#pragma once

// The pause before the next try of something that failed: 1 s, doubled after every failure up to
// 30 s, back to 1 s once it worked.

#include <algorithm>
#include <chrono>

namespace oblanto {

class RetryBackoff {
 public:
  static constexpr std::chrono::milliseconds kFirst{1000};
  static constexpr std::chrono::milliseconds kLongest{30000};

  // The pause before the next try; every call counts one more failure.
  std::chrono::milliseconds next() {
    const auto pause = pause_;
    pause_ = std::min(pause_ * 2, kLongest);
    return pause;
  }
  void succeeded() { pause_ = kFirst; }
  bool failedBefore() const { return pause_ != kFirst; }

 private:
  std::chrono::milliseconds pause_ = kFirst;
};

}  // namespace oblanto
