/*
 * Moves a manual clock by hand and asks a CloudLogGate whether it admits a report. Each test has
 * its own clock and gate, marks the start or leaves that out, signals sleep or wake, and checks
 * the answer. The gate counts its quiet period from the start or a later wake, so the clock must
 * be moved between those calls and the question.
 */
#include <gtest/gtest.h>

#include "core/system_logs/cloud_log_gate.h"

namespace oblanto {
namespace {

using std::chrono::seconds;

CloudLogReport report(bool ignoreAtStart, bool ignoreWhileSleeping) {
  return {"text", LogLevel::notice, std::nullopt, ignoreAtStart, ignoreWhileSleeping};
}

// The table pins the edge of the quiet period: a start-rule report is held at 59 s and admitted at
// 60 s. Sleep holds such a report too, even 600 s after the start, while one with neither flag
// passes at 0 s and during sleep.
TEST(CloudLogGate, QuietPeriodAndSleepRules) {
  struct Case {
    const char* name;
    seconds sinceStart;
    bool sleeping;
    bool ignoreAtStart;
    bool ignoreWhileSleeping;
    bool queued;
  };
  const std::vector<Case> cases = {
      {"start rule, 10 s after start", seconds(10), false, true, false, false},
      {"start rule, 59 s", seconds(59), false, true, false, false},
      {"start rule, 60 s", seconds(60), false, true, false, true},
      {"start rule, asleep", seconds(600), true, true, false, false},
      {"sleep rule, asleep", seconds(600), true, false, true, false},
      {"sleep rule, awake", seconds(600), false, false, true, true},
      {"no rule, asleep", seconds(0), true, false, false, true},
      {"no rule, at start", seconds(0), false, false, false, true},
  };
  for (const auto& c : cases) {
    ManualClock clock(TimePoint{} + std::chrono::hours(1000));
    CloudLogGate gate(clock);
    gate.markAppStart();
    clock.advance(c.sinceStart);
    if (c.sleeping) gate.systemWillSleep();
    EXPECT_EQ(gate.admits(report(c.ignoreAtStart, c.ignoreWhileSleeping)), c.queued) << c.name;
  }
}

TEST(CloudLogGate, EveryWakeStartsANewQuietPeriod) {
  ManualClock clock(TimePoint{} + std::chrono::hours(1000));
  CloudLogGate gate(clock);
  gate.markAppStart();
  clock.advance(std::chrono::hours(2));
  gate.systemWillSleep();
  clock.advance(std::chrono::hours(5));
  // The start is 7 h back by now, so only a period counted from this wake can hold the report at
  // 10 s; it ends at 10 + 50 = 60 s.
  gate.systemDidWake();
  EXPECT_FALSE(gate.isSystemSleeping());
  clock.advance(seconds(10));
  EXPECT_FALSE(gate.admits(report(true, false)));
  clock.advance(seconds(50));
  EXPECT_TRUE(gate.admits(report(true, false)));
}

TEST(CloudLogGate, TheFirstReportLongAfterStartIsNotHeldBack) {
  ManualClock clock(TimePoint{} + std::chrono::hours(1000));
  CloudLogGate gate(clock);
  gate.markAppStart();  // at start-up
  clock.advance(std::chrono::hours(3));
  EXPECT_TRUE(gate.admits(report(true, false))) << "the quiet period counts from the start, not from this report";
  EXPECT_EQ(gate.appStartDate(), TimePoint{} + std::chrono::hours(1000));
}

TEST(CloudLogGate, WithoutAStartMarkTheFirstReaderTakesTheStart) {
  ManualClock clock(TimePoint{} + std::chrono::hours(1000));
  CloudLogGate gate(clock);
  // With no mark, this question itself sets the start at 0 s, so its report is held; 61 s later
  // the period is over.
  EXPECT_FALSE(gate.admits(report(true, false)));
  clock.advance(seconds(61));
  EXPECT_TRUE(gate.admits(report(true, false)));
}

}  // namespace
}  // namespace oblanto
