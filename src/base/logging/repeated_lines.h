#pragma once

// Keeps a line that bad input can cause thousands of times a second from flooding the log: a
// text is written the first time, then at most once a period, with the count of the times it was
// held back since. Texts are the caller's fixed messages, never the failing values, so the table
// stays small. One thread at a time.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/model/clock.h"

namespace oblanto {

class RepeatedLines {
 public:
  explicit RepeatedLines(std::chrono::seconds period = std::chrono::seconds(60),
                         const Clock& clock = SystemClock::shared())
      : period_(period), clock_(clock) {}

  // The line to write now for `text`, none while it is held back.
  std::optional<std::string> line(std::string_view text);

 private:
  struct Seen {
    TimePoint written;
    std::uint64_t held = 0;
  };
  std::chrono::seconds period_;
  const Clock& clock_;
  std::map<std::string, Seen, std::less<>> seen_;
};

}  // namespace oblanto
