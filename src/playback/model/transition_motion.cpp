/*
 * Reduces a playlist transition to what a view needs to draw it: a motion, an easing curve, an
 * edge and, for two neighbouring slides, a way of handing over. The functions keep no state and
 * accept an absent transition, which yields no motion, the linear curve and a default edge.
 * slideHandover builds on the others: it compares the motions first, then the clocks, then the
 * edges, and settles for cover when the two do not fit together.
 */
#include "playback/model/transition_motion.h"

namespace oblanto {

TransitionMotion transitionMotion(const std::optional<TransitionType>& t) {
  // Also catches a duration that is not a number.
  if (!t || !t->type || !(t->duration.value_or(0) > 0)) return TransitionMotion::none;
  // There is no default label, so a compiler that warns about unhandled enum values can point out
  // a type added later.
  switch (*t->type) {
    case animationType::fade:
    case animationType::fadeaway:
    case animationType::typewriter:
      return TransitionMotion::opacity;
    case animationType::movein:
    case animationType::moveout:
    case animationType::shift:
    case animationType::scroll:
    case animationType::gallery:
      return TransitionMotion::move;
    case animationType::zoom:
    case animationType::zoomin:
    case animationType::zoomout:
      return TransitionMotion::zoom;
    case animationType::wipe:
      return TransitionMotion::wipe;
    case animationType::flip:
    case animationType::curl:
      return TransitionMotion::flip;
    case animationType::flingo:
      return TransitionMotion::flingo;
    case animationType::noAnimation:
    case animationType::previous:
      break;
  }
  return TransitionMotion::none;
}

TransitionCurve transitionCurve(const std::optional<TransitionType>& t) {
  if (!t) return TransitionCurve::linear;
  // Tested before the easing, so a flingo stays elastic even when its record says linear.
  if (t->type == animationType::flingo) return TransitionCurve::outElastic;
  switch (t->easing) {
    case TimingType::easeIn:
      return TransitionCurve::inQuad;
    case TimingType::easeOut:
      return TransitionCurve::outQuad;
    case TimingType::easeInOut:
      return TransitionCurve::inOutQuad;
    case TimingType::flingoElasticOut:
      return TransitionCurve::outElastic;
    case TimingType::linear:
      break;
  }
  return TransitionCurve::linear;
}

TransitionEdge transitionEdge(const std::optional<TransitionType>& t, bool leaving) {
  // An absent transition or direction counts as center, which has no edge of its own and takes its
  // side from leaving.
  switch (t && t->direction ? *t->direction : directionType::center) {
    case directionType::left:
      return {-1, 0};
    case directionType::right:
      return {1, 0};
    case directionType::top:
      return {0, -1};
    case directionType::bottom:
      return {0, 1};
    case directionType::center:
    case directionType::centerEnlarge:
      break;
  }
  return leaving ? TransitionEdge{-1, 0} : TransitionEdge{1, 0};
}

bool startsEnlarged(const std::optional<TransitionType>& t) {
  return t && (t->direction == directionType::centerEnlarge || t->type == animationType::zoomout);
}

SlideHandover slideHandover(const std::optional<TransitionType>& leaving, const std::optional<TransitionType>& entering) {
  const TransitionMotion out = transitionMotion(leaving);
  const TransitionMotion in = transitionMotion(entering);
  if (out == TransitionMotion::opacity && in == TransitionMotion::opacity) return SlideHandover::dissolve;
  // Past this line both motions are equal and are move or wipe. That also means both optionals
  // hold a value, since an absent transition gives none; the dereferences below rely on it.
  if (out != in || (out != TransitionMotion::move && out != TransitionMotion::wipe)) return SlideHandover::cover;
  // Side by side only while both run on one clock.
  if (leaving->duration != entering->duration || transitionCurve(leaving) != transitionCurve(entering))
    return SlideHandover::cover;
  if (out == TransitionMotion::wipe) return SlideHandover::push;
  const TransitionEdge to = transitionEdge(leaving, true);
  const TransitionEdge from = transitionEdge(entering, false);
  // Opposite edges cancel out on both axes. Without directions the pair is {-1, 0} and {1, 0},
  // which gives push; out to the left {-1, 0} with in from the top {0, -1} fails on x and gives
  // cover.
  return to.x == -from.x && to.y == -from.y ? SlideHandover::push : SlideHandover::cover;
}

}  // namespace oblanto
