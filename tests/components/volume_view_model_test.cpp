/*
 * Checks how a sounding component turns its own volume, the player's level and running fades into
 * an output level. The recording sound keeps each applied level in a list and the latest in its
 * output, and the tests compare both with worked values. Time comes from the fixture's timers and
 * moves only when a test advances it, so fades of seconds run at once. The output aimed for is the
 * component's own volume times the player's level.
 */
#include <gtest/gtest.h>

#include "support/component_fixture.h"
#include "core/volume/volume_state.h"

namespace oblanto {
namespace {

using testing::RecordingSound;

class VolumeModel : public testing::ComponentFixture {
 protected:
  // At player level 1 the output equals the component's own volume, so tests that leave the level
  // alone can compare the two directly.
  VolumeModel() { volume_.setVolume(1.0f, std::chrono::seconds(0)); }
  std::shared_ptr<RecordingSound> sound(std::optional<float> volume = std::nullopt) {
    auto c = testing::element("v", ComponentType::video);
    c->data->setVolume(volume);
    return make<RecordingSound>(c);
  }
};

TEST_F(VolumeModel, OwnVolumeFromTheContentAndClamped) {
  EXPECT_FLOAT_EQ(sound()->volume(), 1.0f);
  EXPECT_FLOAT_EQ(sound(0.3f)->volume(), 0.3f);
  auto s = sound();
  // A length of 0 applies the level within the call, so the output can be checked without moving
  // the clock. 1.7 is held at 1 and -0.2 at 0.
  for (auto [given, stored] : std::vector<std::pair<float, float>>{{1.7f, 1.0f}, {-0.2f, 0.0f}, {0.4f, 0.4f}}) {
    s->setVolume(given, 0);
    EXPECT_FLOAT_EQ(s->volume(), stored) << given;
    EXPECT_FLOAT_EQ(s->output, stored) << given;
  }
}

struct FadeCase {
  const char* what;
  float from, to;
  double duration;
  std::vector<float> immediately;  // applied before any tick
  std::size_t ticks;               // applications after the start
  double lastTickAt;               // seconds after the start
};

class Fades : public VolumeModel, public ::testing::WithParamInterface<FadeCase> {};

// Jumps from one timer to the next until none is left, then compares the number of steps, the time
// of the last one and the direction of the levels.
TEST_P(Fades, StepAtMostTenTimesASecondAndEndOnTheTarget) {
  const auto& p = GetParam();
  auto s = sound();
  s->applied.clear();
  const TimePoint start = timers_.now();
  s->fade(p.from, p.to, p.duration);
  // The first level is applied inside fade() itself: the start level when steps follow, the target
  // when there is no duration.
  EXPECT_EQ(s->applied, p.immediately) << p.what;
  std::optional<TimePoint> last;
  // The bound of 100 ends the loop even if a fade kept its timer running; the longest case here
  // needs 10 steps.
  for (int i = 0; i < 100 && timers_.nextFireTime(); ++i) {
    last = *timers_.nextFireTime();
    timers_.advanceTo(*last);
  }
  EXPECT_EQ(s->applied.size() - p.immediately.size(), p.ticks) << p.what;
  EXPECT_FLOAT_EQ(s->applied.back(), p.to) << p.what;
  EXPECT_FALSE(s->isFading());
  if (p.ticks > 0) {
    ASSERT_TRUE(last);
    EXPECT_NEAR(std::chrono::duration<double>(*last - start).count(), p.lastTickAt, 0.002) << p.what;
  }
  // Levels may repeat but must not turn back, so a fade that overshoots and corrects itself fails.
  // With a single applied level there is nothing to compare.
  for (std::size_t i = 1; i < s->applied.size(); ++i) {
    if (p.to > p.from) EXPECT_GE(s->applied[i], s->applied[i - 1]) << p.what;
    else EXPECT_LE(s->applied[i], s->applied[i - 1]) << p.what;
  }
}

// Steps are 0.1 s apart, so 1 s gives 10. A fade of 0.05 s gets one step at its own end, not at
// 0.1 s. A length of -0.3 s counts by its size: 3 steps, the last at 0.3 s.
INSTANTIATE_TEST_SUITE_P(Table, Fades,
                         ::testing::Values(FadeCase{"one second up", 0.0f, 1.0f, 1.0, {0.0f}, 10, 1.0},
                                           FadeCase{"one second down", 1.0f, 0.2f, 1.0, {1.0f}, 10, 1.0},
                                           FadeCase{"shorter than a step", 0.0f, 0.8f, 0.05, {0.0f}, 1, 0.05},
                                           FadeCase{"equal levels", 0.2f, 0.2f, 2.0, {0.2f}, 0, 0},
                                           FadeCase{"no duration", 0.1f, 0.9f, 0.0, {0.9f}, 0, 0},
                                           FadeCase{"negative duration", 0.0f, 1.0f, -0.3, {0.0f}, 3, 0.3}));

TEST_F(VolumeModel, ThePlayerLevelStopsAFadeAndAppliesAtOnce) {
  auto s = sound(0.8f);
  s->fade(0.0f, 0.8f, 2.0);
  seconds(0.5);
  ASSERT_TRUE(s->isFading());
  // The new output is the own volume times the new level, 0.8 * 0.5 = 0.4, wherever the fade had
  // got to.
  volume_.setVolume(0.5f, std::chrono::seconds(0));
  EXPECT_FALSE(s->isFading());
  EXPECT_FLOAT_EQ(s->output, 0.4f);
  const auto count = s->applied.size();
  // The fade had 1.5 s left, so 3 s would bring out any step still pending.
  seconds(3);
  EXPECT_EQ(s->applied.size(), count);  // no step of the old fade follows
}

TEST_F(VolumeModel, SetVolumeFadesFromTheOutputToTheNewLevelTimesThePlayerLevel) {
  volume_.setVolume(0.5f, std::chrono::seconds(0));
  auto s = sound();
  // The output is set by hand to match 1.0 * 0.5, the level the fade has to start from. Its target
  // is 0.2 * 0.5 = 0.1.
  s->output = 0.5f;
  s->setVolume(0.2f, 1.0);
  EXPECT_TRUE(s->isFading());
  seconds(1.0);
  EXPECT_FLOAT_EQ(s->output, 0.1f);
  // A new fade replaces the running one.
  s->fade(0.1f, 1.0f, 1.0);
  seconds(0.3);
  // The replaced fade had 0.7 s to go and would end on 1.0 after this one has finished, so a
  // surviving step would show in the final level.
  s->fade(0.5f, 0.0f, 0.2);
  seconds(5);
  EXPECT_FLOAT_EQ(s->output, 0.0f);
}

TEST_F(VolumeModel, StopFadesTheOutputToSilenceOverTheStopLength) {
  auto c = testing::element("v", ComponentType::video);
  c->editTransition().out.duration = 1.0f;
  c->editTransition().out.type = animationType::fade;
  auto s = make<RecordingSound>(c);
  s->play();
  s->output = 0.8f;
  // Stopping hides the component at once, while its sound goes on fading for the 1 s of the out
  // transition.
  s->stop();
  EXPECT_FALSE(s->isVisible());
  EXPECT_TRUE(s->isFading());
  seconds(1.0);
  EXPECT_FLOAT_EQ(s->output, 0.0f);
}

TEST_F(VolumeModel, FadeInOnAppearFollowsTheInTransition) {
  auto c = testing::element("v", ComponentType::video);
  c->editTransition().in.duration = 1.5f;
  c->editTransition().in.type = animationType::fade;
  auto s = make<RecordingSound>(c);
  s->fadeInOnAppear();
  EXPECT_EQ(s->applied.back(), 0.0f);
  seconds(1.5);
  EXPECT_FLOAT_EQ(s->output, 1.0f);
  // The model shares this content object and reads the transition at each call, so the change
  // counts without a new model.
  c->editTransition().in.type = animationType::noAnimation;
  s->applied.clear();
  s->fadeInOnAppear();
  EXPECT_EQ(s->applied, std::vector<float>{1.0f});  // full level at once
}

// One model answers for three states of the same content: the address is worked out at each call
// from the current URL and the control's state, not when the model is made.
TEST_F(VolumeModel, TemplatedURL) {
  auto c = testing::element("v", ComponentType::stream);
  auto none = make<RecordingSound>(c);
  EXPECT_FALSE(none->templatedURL());
  control_->setState({{"host", "example.test"}});
  c->data->setUrl("http://{{host}}/live");
  EXPECT_EQ(none->templatedURL(), "http://example.test/live");
  c->data->setUrl("http://{{host/live");
  EXPECT_EQ(none->templatedURL(), "http://{{host/live");  // does not compile: raw text
}

}  // namespace
}  // namespace oblanto
