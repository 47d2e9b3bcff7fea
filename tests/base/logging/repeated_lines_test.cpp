#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/logging/repeated_lines.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;

TEST(RepeatedLines, OnceAPeriodWithTheCountHeldBack) {
  ManualClock clock;
  RepeatedLines lines(60s, clock);
  struct Step {
    std::chrono::seconds after;
    const char* text;
    std::optional<std::string> written;
  };
  const std::vector<Step> steps = {
      {0s, "bad set", "bad set"},     {0s, "bad set", std::nullopt},
      {1s, "bad fseq", "bad fseq"},  // each text on its own
      {30s, "bad set", std::nullopt}, {29s, "bad set", "bad set (2 more times since it was last written)"},
      {59s, "bad set", std::nullopt}, {1s, "bad set", "bad set (1 more times since it was last written)"},
      {600s, "bad set", "bad set"},  // nothing held back: no count
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    clock.advance(steps[i].after);
    EXPECT_EQ(lines.line(steps[i].text), steps[i].written) << "step " << i;
  }
}

// Past kMaxTexts a new text is written each time and not remembered, until a text no longer held
// back has been quiet for a whole period and makes room. Here every remembered text is held back
// at first, so room comes only from one whose count was written and which then stays quiet.
TEST(RepeatedLines, AFullTableRemembersANewTextOnceAQuietTextsPeriodRanOut) {
  ManualClock clock;
  RepeatedLines lines(60s, clock);
  for (std::size_t i = 0; i < RepeatedLines::kMaxTexts; ++i) {
    const std::string text = "text " + std::to_string(i);
    ASSERT_EQ(lines.line(text), text);
    ASSERT_EQ(lines.line(text), std::nullopt);  // held back from now on
  }
  struct Step {
    std::chrono::seconds after;
    const char* text;
    std::optional<std::string> written;
  };
  const std::vector<Step> steps = {
      {10s, "new", "new"},
      {0s, "new", "new"},                                                  // no room: not remembered
      {51s, "text 0", "text 0 (1 more times since it was last written)"},  // quiet from here on
      {30s, "newer", "newer"},
      {0s, "newer", "newer"},  // text 0 still in its period
      {29s, "newer", "newer"},
      {0s, "newer", "newer"},
      {1s, "newest", "newest"},
      {0s, "newest", std::nullopt},  // text 0 forgotten: room for one
      {0s, "newer", "newer"},
      {0s, "newer", "newer"},  // and only one
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    clock.advance(steps[i].after);
    EXPECT_EQ(lines.line(steps[i].text), steps[i].written) << "step " << i;
  }
}

}  // namespace
}  // namespace oblanto
