/*
 * Tests three groups of plain functions with tables and short sequences: the screen region a
 * dragged frame falls into, the length of a fade-in, and the URL text of an element. None of them
 * needs a player or a clock. Each table row is one test case, built from its values alone.
 */
#include <gtest/gtest.h>

#include "components/model/drag_region.h"
#include "components/model/volume_fade_rules.h"

namespace oblanto {
namespace {

// `what` is only printed when a row fails; an empty region means the frame still counts as being
// on the slide.
struct RegionCase {
  const char* what;
  DragFrame frame;
  std::optional<ScreenRegion> region;
};

class FlingoRegions : public ::testing::TestWithParam<RegionCase> {};

TEST_P(FlingoRegions, Match) { EXPECT_EQ(flingoRegion(GetParam().frame), GetParam().region) << GetParam().what; }

INSTANTIATE_TEST_SUITE_P(
    Table, FlingoRegions,
    ::testing::Values(RegionCase{"above the top, centre 0.5", {0.4, -0.9, 0.2, 1.0, 1}, ScreenRegion::Top},
                      RegionCase{"above the top, left third", {0.0, -0.9, 0.2, 1.0, 1}, ScreenRegion::TopLeft},
                      RegionCase{"above the top, right third", {0.8, -0.9, 0.2, 1.0, 1}, ScreenRegion::TopRight},
                      RegionCase{"only half above the top", {0.4, -0.5, 0.2, 1.0, 1}, std::nullopt},
                      RegionCase{"fully on the slide", {0.2, 0.2, 0.5, 0.5, 1}, std::nullopt},
                      RegionCase{"beyond the left edge", {-0.2, 0.3, 0.2, 0.2, 1}, ScreenRegion::Left},
                      RegionCase{"80 % below the bottom", {0.3, 0.95, 0.2, 0.25, 1}, ScreenRegion::Bottom},
                      RegionCase{"beyond the right edge", {0.96, 0.3, 0.2, 0.2, 1}, ScreenRegion::Right},
                      // Zoom 2 makes 0.2 wide at 0.5 into 0.4 wide at 0.4: left + 0.25 w = 0.5.
                      RegionCase{"zoomed, on the slide", {0.5, 0.3, 0.2, 0.2, 2}, std::nullopt},
                      // Zoomed 0.4 wide from 0.8: a quarter is beyond 0.9, not yet past 1.
                      RegionCase{"zoomed, partly right", {0.9, 0.3, 0.2, 0.2, 2}, std::nullopt},
                      RegionCase{"zoomed, beyond the right", {1.05, 0.3, 0.2, 0.2, 2}, ScreenRegion::Right},
                      RegionCase{"top wins over left", {-0.9, -0.9, 0.2, 0.2, 1}, ScreenRegion::TopLeft}));

// The two spellings differ in case, so they can't be swapped for each other.
TEST(ScreenRegion, NamesForTheLogAndForPeers) {
  EXPECT_EQ(caseName(ScreenRegion::TopLeft), "TopLeft");
  EXPECT_EQ(rawValue(ScreenRegion::TopLeft), "topleft");
  EXPECT_EQ(rawValue(ScreenRegion::Bottom), "bottom");
}

// The float inputs are exact in binary (1.5, 2.5), so they compare equal to the double results
// after widening.
struct FadeInCase {
  float delay;
  double appear;
  std::optional<float> inDuration;
  std::optional<animationType> inType;
  double expected;
};

class FadeInDurations : public ::testing::TestWithParam<FadeInCase> {};

TEST_P(FadeInDurations, FollowTheDelayAndTheInTransition) {
  ContentType c;
  // The params must exist before the delay is written through them.
  c.params = std::make_shared<ContentParamsType>();
  c.params->time.delay = GetParam().delay;
  c.editTransition().in.duration = GetParam().inDuration;
  c.editTransition().in.type = GetParam().inType;
  EXPECT_DOUBLE_EQ(fadeInDuration(c, GetParam().appear), GetParam().expected);
}

// Without a delay the in transition alone counts, and noAnimation makes it 0. With a delay the
// longer of appear time and transition wins: 2.0 against 1.5 gives 2.0, against 2.5 gives 2.5. An
// appear time of -1 without a transition ends at 0, not below.
INSTANTIATE_TEST_SUITE_P(Table, FadeInDurations,
                         ::testing::Values(FadeInCase{0, 2.0, 1.5f, animationType::fade, 1.5},
                                           FadeInCase{0, 2.0, 1.5f, animationType::noAnimation, 0.0},
                                           FadeInCase{3, 2.0, 1.5f, animationType::fade, 2.0},
                                           FadeInCase{3, 2.0, 2.5f, animationType::fade, 2.5},
                                           FadeInCase{3, 2.0, 2.5f, animationType::noAnimation, 2.0},
                                           FadeInCase{3, -1.0, std::nullopt, std::nullopt, 0.0},
                                           FadeInCase{0, 0.0, std::nullopt, std::nullopt, 0.0}));

// One element is filled step by step: no data and data without a URL both give nothing, and
// placeholders come back unfilled.
TEST(SourceURLText, HandOverURLFirstThenTheDataURL) {
  ContentType c;
  EXPECT_FALSE(sourceURLText(c));
  c.data = std::make_shared<DataType>();
  EXPECT_FALSE(sourceURLText(c));
  c.data->setUrl("http://a/{{x}}");
  EXPECT_EQ(sourceURLText(c), "http://a/{{x}}");
  c.setFlingoData(FlingoData{});
  EXPECT_EQ(sourceURLText(c), "http://a/{{x}}");  // hand-over data without a URL
  // The data URL is still set here, so this shows which of the two wins.
  c.editFlingoData()->url = "http://b/";
  EXPECT_EQ(sourceURLText(c), "http://b/");
}

}  // namespace
}  // namespace oblanto
