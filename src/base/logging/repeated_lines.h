#pragma once

// Keeps a line that bad input can cause thousands of times a second from flooding the log: a
// text is written the first `burst` times of a period, then held back until the period ends, when
// it is written again with the count of the times it was held back. One thread at a time.
//
// The log itself folds every line so (see log.h); a caller keeps one of its own where it decides
// by the text whether to log at all.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/model/clock.h"

namespace oblanto {

class RepeatedLines {
 public:
  // At most this many texts are remembered; past it a new text is written unfolded until the
  // period of an old one ran out. Floods repeat few texts; thousands of different ones are no flood
  // a table could fold.
  static constexpr std::size_t kMaxTexts = 4096;

  explicit RepeatedLines(std::chrono::seconds period = std::chrono::seconds(60),
                         const Clock& clock = SystemClock::shared(), unsigned burst = 1)
      : period_(period), clock_(clock), burst_(burst) {}

  // The line to write now for `text`, none while it is held back.
  std::optional<std::string> line(std::string_view text);
  // The same decision by a key: none while it is held back, else the count of the times it was
  // held back since it was last let through.
  std::optional<std::uint64_t> admit(std::string_view key);
  // The keys whose period ran out with times held back, and those counts; each counts from zero
  // again, and a key held back no more is forgotten.
  std::vector<std::pair<std::string, std::uint64_t>> takeExpired();
  // When the next key's period runs out with times held back, if any.
  std::optional<TimePoint> nextExpiry() const;

  static std::string withCount(std::string_view text, std::uint64_t held);

 private:
  struct Seen {
    TimePoint since;  // the period began
    unsigned written = 1;
    std::uint64_t held = 0;
  };
  void forgetQuietOnes(TimePoint now);
  // A text held back no more from `since` on: its period runs out then.
  void quietFrom(TimePoint since);
  std::chrono::seconds period_;
  const Clock& clock_;
  unsigned burst_;
  std::unordered_map<std::string, Seen> seen_;
  // No text held back no more runs out its period before this (a bound: it may be earlier than
  // the first that does).
  TimePoint noneQuietRunsOutBefore_ = TimePoint::min();
};

}  // namespace oblanto
