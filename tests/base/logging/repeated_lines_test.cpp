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

}  // namespace
}  // namespace oblanto
