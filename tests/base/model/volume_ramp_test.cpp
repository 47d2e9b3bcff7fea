/*
 * Checks the plan of a volume fade: how many ticks it takes, how far apart they are and which
 * level each one sets. One parameterized test runs over a table of fades, and a plain test covers
 * clamping and the fades that need no ticks.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/model/volume_ramp.h"

namespace oblanto {
namespace {

struct RampCase {
  float from, to;
  double duration;
  double interval;
  std::size_t ticks;
  // Compared only when the plan has more than one tick, so the one-tick row can leave it at 0.
  float secondLevel;
};

class VolumeRamps : public ::testing::TestWithParam<RampCase> {};

TEST_P(VolumeRamps, CountTheirTicksAndEndOnTheTarget) {
  const auto& p = GetParam();
  const auto r = VolumeRamp::plan(p.from, p.to, p.duration);
  EXPECT_DOUBLE_EQ(r.interval, p.interval);
  EXPECT_EQ(r.ticks, p.ticks);
  EXPECT_EQ(r.level(r.ticks), p.to);  // exactly, whatever the rounding of the steps
  if (r.ticks > 1) {
    EXPECT_NEAR(r.level(2), p.secondLevel, 1e-6);
  }
}

// The tick count is the duration over 0.1, rounded up: 0.25 takes 3 ticks, and tick 2 stands at
// 0.2 / 0.25 = 0.8 of the way. A duration below 0.1 becomes the interval itself, and -0.3 plans
// like 0.3.
INSTANTIATE_TEST_SUITE_P(Table, VolumeRamps,
                         ::testing::Values(RampCase{0.0f, 1.0f, 1.0, 0.1, 10, 0.2f},
                                           RampCase{1.0f, 0.2f, 1.0, 0.1, 10, 0.84f},
                                           RampCase{0.0f, 1.0f, 0.25, 0.1, 3, 0.8f},  // a partial last step
                                           RampCase{0.0f, 0.8f, 0.05, 0.05, 1, 0},
                                           RampCase{0.0f, 1.0f, -0.3, 0.1, 3, 0.6666667f},
                                           RampCase{0.3f, 0.0f, 30.0, 0.1, 300, 0.298f},
                                           RampCase{0.0f, 1.0f, 0.8, 0.1, 8, 0.25f},
                                           // Adding up float steps would land just short of 0.5 on
                                           // the 20th tick and take a 21st.
                                           RampCase{1.0f, 0.5f, 2.0, 0.1, 20, 0.95f}));

TEST(VolumeRamp, ClampAndImmediate) {
  EXPECT_EQ(VolumeRamp::clamp(1.7f), 1.0f);
  EXPECT_EQ(VolumeRamp::clamp(-0.2f), 0.0f);
  // NaN fails every ordered comparison, so it needs a defined result of its own.
  EXPECT_EQ(VolumeRamp::clamp(NAN * 1.0f), 0.0f);
  EXPECT_TRUE(VolumeRamp::isImmediate(0.2f, 0.2f, 3));
  EXPECT_TRUE(VolumeRamp::isImmediate(0.2f, 0.5f, 0));
  EXPECT_FALSE(VolumeRamp::isImmediate(0.2f, 0.5f, 0.01));
}

}  // namespace
}  // namespace oblanto
