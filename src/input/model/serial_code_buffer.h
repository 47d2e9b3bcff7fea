#pragma once

// Turns the bytes a code reader writes to its serial line into codes: a code is a text line ended
// by CR, LF or CR LF, as readers are set up to send one of them. The line may arrive cut into any
// number of chunks, so text is kept until its line end; of several lines completed at once only
// the last counts. A reader that sends its codes bare, without a line end, has its text taken
// once the line has been quiet for a moment (takePending).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace oblanto {

class SerialCodeBuffer {
 public:
  // Text without a line end longer than this is no code: it is dropped.
  static constexpr std::size_t kMaxCodeBytes = 256;

  // The code that this chunk completes, if any. Lines that are not UTF-8 are dropped.
  std::optional<std::string> feed(std::string_view chunk);
  // The text kept without a line end, as a code (none when it is empty or no UTF-8), and forgets
  // it: the line was quiet after it, so no line end is coming.
  std::optional<std::string> takePending();
  void clear() {
    pending_.clear();
    discarding_ = false;
  }
  const std::string& pending() const { return pending_; }

 private:
  std::string pending_;
  // Dropping an overlong line up to its end.
  bool discarding_ = false;
};

enum class SerialParity { none, odd, even };
// "O" odd, "E" even, every other text no parity (exact, so "e" is none).
SerialParity serialParityFromSetting(const std::string& text);

}  // namespace oblanto
