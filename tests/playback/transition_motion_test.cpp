/*
 * Checks, table by table, how a transition record is turned into what has to be animated: the kind
 * of motion, its curve, the edge it uses, whether a zoom starts enlarged, and how one slide hands
 * over to the next. The functions under test take plain values and return plain values, so no
 * player or clock is involved. The transition() helper builds the records, and its defaults of one
 * second, linear and no direction let a row name only what it varies. A missing transition is a
 * case of its own in each of these groups.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "playback/model/transition_motion.h"

namespace oblanto {
namespace {

// The type and the duration are optional so that a row can leave them unset, which differs from
// passing no transition at all. All four fields are assigned, so the defaults of TransitionType
// for them have no influence on the tables.
TransitionType transition(std::optional<animationType> type, std::optional<float> duration = 1.0f,
                          TimingType easing = TimingType::linear,
                          std::optional<directionType> direction = std::nullopt) {
  TransitionType t;
  t.type = type;
  t.duration = duration;
  t.easing = easing;
  t.direction = direction;
  return t;
}

TEST(TransitionMotion, ByType) {
  // Several types share one motion: shift, scroll and gallery all move, and typewriter is treated
  // as a change of opacity. The types noAnimation and previous give none even though the helper
  // supplies a full second.
  const std::pair<animationType, TransitionMotion> rows[] = {
      {animationType::noAnimation, TransitionMotion::none}, {animationType::previous, TransitionMotion::none},
      {animationType::fade, TransitionMotion::opacity},     {animationType::fadeaway, TransitionMotion::opacity},
      {animationType::typewriter, TransitionMotion::opacity}, {animationType::movein, TransitionMotion::move},
      {animationType::moveout, TransitionMotion::move},     {animationType::shift, TransitionMotion::move},
      {animationType::scroll, TransitionMotion::move},      {animationType::gallery, TransitionMotion::move},
      {animationType::zoom, TransitionMotion::zoom},        {animationType::zoomin, TransitionMotion::zoom},
      {animationType::zoomout, TransitionMotion::zoom},     {animationType::wipe, TransitionMotion::wipe},
      {animationType::flip, TransitionMotion::flip},        {animationType::curl, TransitionMotion::flip},
      {animationType::flingo, TransitionMotion::flingo},
  };
  for (auto [type, motion] : rows)
    EXPECT_EQ(transitionMotion(transition(type)), motion) << keywordOf(type);
}

// Without time nothing moves, whatever the type; the views then show the change at once.
TEST(TransitionMotion, NoneWithoutTimeOrType) {
  // The NaN row matters because NaN fails every ordered comparison: a check for "duration <= 0"
  // would let it through, while requiring "duration > 0" rejects it together with zero and
  // negative values.
  const std::pair<std::optional<TransitionType>, const char*> rows[] = {
      {std::nullopt, "no transition"},
      {transition(std::nullopt), "no type"},
      {transition(animationType::fade, std::nullopt), "no duration"},
      {transition(animationType::fade, 0.0f), "zero"},
      {transition(animationType::movein, -1.0f), "negative"},
      {transition(animationType::zoom, std::numeric_limits<float>::quiet_NaN()), "not a number"},
  };
  for (const auto& [t, what] : rows) EXPECT_EQ(transitionMotion(t), TransitionMotion::none) << what;
  // There is no lower threshold above zero; a hundredth of a second is enough to animate.
  EXPECT_EQ(transitionMotion(transition(animationType::fade, 0.01f)), TransitionMotion::opacity);
  EXPECT_EQ(keywordOf(TransitionMotion::none), "none");
  EXPECT_EQ(keywordOf(TransitionMotion::flingo), "flingo");
}

TEST(TransitionCurve, ByEasingAndFlingo) {
  const std::pair<TimingType, TransitionCurve> rows[] = {
      {TimingType::linear, TransitionCurve::linear},
      {TimingType::easeIn, TransitionCurve::inQuad},
      {TimingType::easeOut, TransitionCurve::outQuad},
      {TimingType::easeInOut, TransitionCurve::inOutQuad},
      {TimingType::flingoElasticOut, TransitionCurve::outElastic},
  };
  // Each easing is tried twice. With movein the easing decides the curve, with flingo it is
  // overruled, so even linear ends up as outElastic.
  for (auto [easing, curve] : rows) {
    EXPECT_EQ(transitionCurve(transition(animationType::movein, 1.0f, easing)), curve) << keywordOf(easing);
    // Flingo springs on any easing.
    EXPECT_EQ(transitionCurve(transition(animationType::flingo, 1.0f, easing)), TransitionCurve::outElastic)
        << keywordOf(easing);
  }
  // Without a transition there is no easing to look at, and the curve falls back to linear.
  EXPECT_EQ(transitionCurve(std::nullopt), TransitionCurve::linear);
}

TEST(TransitionEdge, ByDirectionElseRightInLeftOut) {
  // The edge is a unit step with x growing to the right and y growing downwards, so left is {-1,
  // 0} and top is {0, -1}. One direction gives an edge for the way in and one for the way out.
  struct Row {
    std::optional<directionType> direction;
    TransitionEdge in, out;
  };
  // A direction naming a side gives the same edge both ways. The center directions and a missing
  // one name no side, so the slide enters from the right and leaves to the left, which keeps old
  // and new content moving the same way.
  const Row rows[] = {
      {directionType::left, {-1, 0}, {-1, 0}},   {directionType::right, {1, 0}, {1, 0}},
      {directionType::top, {0, -1}, {0, -1}},    {directionType::bottom, {0, 1}, {0, 1}},
      {directionType::center, {1, 0}, {-1, 0}},  {directionType::centerEnlarge, {1, 0}, {-1, 0}},
      {std::nullopt, {1, 0}, {-1, 0}},
  };
  for (const Row& row : rows) {
    const auto t = transition(animationType::movein, 1.0f, TimingType::linear, row.direction);
    const std::string what = row.direction ? std::string(keywordOf(*row.direction)) : "no direction";
    // The second argument chooses the way: false asks for the incoming edge, true for the outgoing
    // one.
    EXPECT_EQ(transitionEdge(t, false), row.in) << what;
    EXPECT_EQ(transitionEdge(t, true), row.out) << what;
  }
  // The extra parentheses keep the comma inside the braces from being read as a separator between
  // macro arguments.
  EXPECT_EQ(transitionEdge(std::nullopt, false), (TransitionEdge{1, 0}));
  EXPECT_EQ(transitionEdge(std::nullopt, true), (TransitionEdge{-1, 0}));
}

// For zoom the direction decides, and only centerEnlarge of the two tried starts large. The types
// zoomout and zoomin settle it by themselves, without a direction.
TEST(TransitionMotion, StartsEnlarged) {
  EXPECT_TRUE(startsEnlarged(transition(animationType::zoomout)));
  EXPECT_TRUE(startsEnlarged(transition(animationType::zoom, 1.0f, TimingType::linear, directionType::centerEnlarge)));
  EXPECT_FALSE(startsEnlarged(transition(animationType::zoom, 1.0f, TimingType::linear, directionType::center)));
  EXPECT_FALSE(startsEnlarged(transition(animationType::zoomin)));
  EXPECT_FALSE(startsEnlarged(std::nullopt));
}

// Which pairs of an old slide's out- and the next slide's in-transition may run side by side; the
// default content's pairs among them.
TEST(SlideHandover, ByThePairOfTransitions) {
  using D = directionType;
  // Neither record has a direction, so move leaves to the left as an out-transition and enters
  // from the right as an in-transition.
  const auto fade = transition(animationType::fade, 1.0f, TimingType::easeInOut);
  const auto move = transition(animationType::movein, 1.0f, TimingType::easeInOut);
  struct Row {
    const char* what;
    std::optional<TransitionType> out, in;
    SlideHandover handover;
  };
  // A dissolve needs a change of opacity on both sides, and the lengths may differ, as 0.5 s
  // against 1 s shows. A push needs two moves or two wipes of equal length and curve over opposite
  // edges: out to the top {0, -1} and in from the bottom {0, 1} fit together, while right and
  // right would make the slides run against each other. The other pairs listed, including those
  // with one side missing, end as cover.
  const Row rows[] = {
      {"fade out, fade in", fade, fade, SlideHandover::dissolve},
      {"film 0.5 s fade out, 1 s fade in", transition(animationType::fade, 0.5f), fade, SlideHandover::dissolve},
      {"typewriter out, fadeaway in", transition(animationType::typewriter), transition(animationType::fadeaway),
       SlideHandover::dissolve},
      {"fade out, move in", fade, move, SlideHandover::cover},
      {"move out, zoom in", move, transition(animationType::zoomin, 1.0f, TimingType::easeInOut), SlideHandover::cover},
      {"zoom out, fade in", transition(animationType::zoomin), transition(animationType::fade, 0.5f),
       SlideHandover::cover},
      {"move out to the left, in from the right", move, move, SlideHandover::push},
      {"out to the top, in from the bottom", transition(animationType::shift, 1.0f, TimingType::linear, D::top),
       transition(animationType::movein, 1.0f, TimingType::linear, D::bottom), SlideHandover::push},
      {"out to the right, in from the right", transition(animationType::movein, 1.0f, TimingType::linear, D::right),
       transition(animationType::movein, 1.0f, TimingType::linear, D::right), SlideHandover::cover},
      {"moves of other lengths", move, transition(animationType::movein, 0.5f, TimingType::easeInOut),
       SlideHandover::cover},
      {"moves on other curves", move, transition(animationType::movein, 1.0f, TimingType::linear),
       SlideHandover::cover},
      {"wipe after wipe", transition(animationType::wipe), transition(animationType::wipe), SlideHandover::push},
      {"wipe after a move", move, transition(animationType::wipe, 1.0f, TimingType::easeInOut), SlideHandover::cover},
      {"no out-transition, fade in", std::nullopt, fade, SlideHandover::cover},
      {"fade out, none in", fade, transition(animationType::noAnimation), SlideHandover::cover},
      {"flips", transition(animationType::flip), transition(animationType::flip), SlideHandover::cover},
  };
  // The old slide's out-transition comes first and the next slide's in-transition second; swapped,
  // rows such as the wipe after a move would test a different pair.
  for (const Row& row : rows) EXPECT_EQ(slideHandover(row.out, row.in), row.handover) << row.what;
  EXPECT_EQ(keywordOf(SlideHandover::dissolve), "dissolve");
}

}  // namespace
}  // namespace oblanto
