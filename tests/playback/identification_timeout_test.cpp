/*
 * Checks that an identification number disappears five seconds after it came up, and how it reads
 * as text. The timed cases run on hand-moved timers, so no real time passes. IdentificationTimeout
 * is given the shared FrontViewStates once; after that the test only writes numbers to the states,
 * moves the clock and reads back what is left.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "playback/front_view_states.h"
#include "playback/identification_timeout.h"
#include "playback/playback_timers.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using std::chrono::milliseconds;

// Each case writes numbers (or nothing) at given times and reads what shows at others.
TEST(IdentificationTimeout, ClearsFiveSecondsAfterTheBadgeAppeared) {
  struct Write {
    int atMs;
    std::optional<std::int64_t> number;
  };
  struct Read {
    int atMs;
    std::optional<std::int64_t> shown;
  };
  // Times count from the start of the case and must ascend in both lists, since the clock is only
  // moved forward. A write without a number clears the badge.
  struct Case {
    const char* name;
    std::vector<Write> writes;
    std::vector<Read> reads;
  };
  const Case cases[] = {
      {"nothing written", {}, {{0, std::nullopt}, {6000, std::nullopt}}},
      {"seven", {{0, 7}}, {{0, 7}, {4999, 7}, {5000, std::nullopt}}},
      {"a new number keeps the first wait", {{0, 3}, {2000, 5}}, {{2000, 5}, {4999, 5}, {5000, std::nullopt}}},
      {"after a clearing a full wait", {{0, 3}, {6000, 4}}, {{5000, std::nullopt}, {10999, 4}, {11000, std::nullopt}}},
      // The badge cleared early takes its wait along: the later number gets its own 5 s.
      {"an early clearing cancels the wait",
       {{0, 3}, {1000, std::nullopt}, {2000, 4}},
       {{1000, std::nullopt}, {5500, 4}, {6999, 4}, {7000, std::nullopt}}},
      {"negative numbers too", {{0, -12}}, {{100, -12}, {5000, std::nullopt}}},
  };
  for (const auto& c : cases) {
    testing::TempDir home;
    // Declared before the states, so the temporary home outlives them.
    testing::ScopedEnv homeEnv("OBLANTO_HOME", home.path().string());
    ManualPlaybackTimers timers;
    FrontViewStates states;
    IdentificationTimeout timeout(states, &timers);
    const TimePoint start = timers.now();
    std::size_t w = 0;
    for (const Read& r : c.reads) {
      // Writes due at the moment of a read come first: a 7 written at 0 is seen by the read at 0.
      // The index carries over between reads, so each write happens once.
      while (w < c.writes.size() && c.writes[w].atMs <= r.atMs) {
        timers.advanceTo(start + milliseconds(c.writes[w].atMs));
        states.setIdentification(c.writes[w].number);
        ++w;
      }
      // Moving the clock lets a due wait run out: with 3 written at 0 and 5 at 2000, the badge is
      // gone at 5000, not at 7000.
      timers.advanceTo(start + milliseconds(r.atMs));
      EXPECT_EQ(states.identification(), r.shown) << c.name << " at " << r.atMs;
    }
  }
}

TEST(IdentificationTimeout, TheBadgeTextIsTheNumber) {
  testing::TempDir home;
  testing::ScopedEnv homeEnv("OBLANTO_HOME", home.path().string());
  FrontViewStates states;
  EXPECT_EQ(states.identificationText(), "");
  states.setIdentification(-42);
  EXPECT_EQ(states.identificationText(), "-42");
  // Too large for 32 bits, so the text must come from the full 64-bit number.
  states.setIdentification(1234567890123LL);
  EXPECT_EQ(states.identificationText(), "1234567890123");
}

}  // namespace
}  // namespace oblanto
