/*
 * Replays short lists of reports, withdrawals and clears against a fresh FramePreference. After
 * the last step it compares the value, whether anything is reported, and what the last call
 * returned. The return value tells whether the visible value changed, not whether the call did
 * anything.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/frame_preference.h"

namespace oblanto {
namespace {

// One step: reporter `who` reports `frame`, or withdraws (who < 0: everything is cleared).
struct FrameStep {
  int who;
  // When set, the step's frame is not used.
  bool withdraws;
  ScreenRect frame;
};

const ScreenRect kFrameA{10, 20, 30, 40};
const ScreenRect kFrameB{100, 50, 60, 70};
// Differs from kFrameA only in its first number, so a move can be told from a second reporter.
const ScreenRect kFrameAMoved{15, 20, 30, 40};
const ScreenRect kNoFrame{};

// Reports from several views come to one value: the first that reported and still reports wins;
// none gives the zero rectangle.
TEST(FramePreference, TheFirstReportWins) {
  struct Case {
    const char* name;
    std::vector<FrameStep> steps;
    ScreenRect value;
    bool changedLast;
  };
  // In the last row reporter 1 withdraws and B shows; when 1 reports again it queues behind 2, so
  // B stays and the last call returns false.
  const Case cases[] = {
      {"no report", {}, kNoFrame, false},
      {"one report", {{1, false, kFrameA}}, kFrameA, true},
      {"a second reporter is kept aside", {{1, false, kFrameA}, {2, false, kFrameB}}, kFrameA, false},
      {"the first moves and keeps its place",
       {{1, false, kFrameA}, {2, false, kFrameB}, {1, false, kFrameAMoved}},
       kFrameAMoved,
       true},
      {"the second moves unseen", {{1, false, kFrameA}, {2, false, kFrameB}, {2, false, kFrameAMoved}}, kFrameA, false},
      {"the first withdraws: the second shows",
       {{1, false, kFrameA}, {2, false, kFrameB}, {1, true, {}}},
       kFrameB,
       true},
      {"the last withdraws: zero again", {{1, false, kFrameA}, {1, true, {}}}, kNoFrame, true},
      {"an unknown reporter withdraws", {{1, false, kFrameA}, {3, true, {}}}, kFrameA, false},
      {"cleared", {{1, false, kFrameA}, {2, false, kFrameB}, {-1, true, {}}}, kNoFrame, true},
      {"reporting again after a withdrawal goes last",
       {{1, false, kFrameA}, {2, false, kFrameB}, {1, true, {}}, {1, false, kFrameA}},
       kFrameB,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FramePreference preference;
    // Overwritten at each step, so only the last one counts; without steps it stays false.
    bool changed = false;
    for (const FrameStep& s : c.steps) {
      // Asked first, because the row that clears also has `withdraws` set.
      if (s.who < 0) {
        changed = preference.clear();
      } else if (s.withdraws) {
        changed = preference.withdraw(static_cast<FramePreference::Reporter>(s.who));
      } else {
        changed = preference.report(static_cast<FramePreference::Reporter>(s.who), s.frame);
      }
    }
    EXPECT_EQ(preference.value(), c.value);
    // Derived from the expected value, which works because no row reports the zero rectangle
    // itself.
    EXPECT_EQ(preference.reported(), !(c.value == kNoFrame));
    EXPECT_EQ(changed, c.changedLast);
  }
}

}  // namespace
}  // namespace oblanto
