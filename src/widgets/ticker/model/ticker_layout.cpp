/*
 * Turns a frame's size, an item's duration and the configured animation into plain values by which
 * the ticker is laid out, timed and moved. The functions keep no state, and an absent animation
 * leads to a default rather than an error. A direction names the way cards travel, so "right"
 * brings the new card in from the left. TickerContainer uses the interval and index rules;
 * TickerViewModel uses the others.
 */
#include "widgets/ticker/model/ticker_layout.h"

#include <cmath>

#include "base/text.h"

namespace oblanto {
namespace {

// The entry changes of the slide-transition builders: in from 50 points away while fading in,
// out to an edge while fading out.
TickerCardChange moveFrom(double x, double y, double outX, double outY) {
  // The two offsets differ in unit: (-50, 0, 1, 0) starts the new card 50 points to the left and
  // sends the old one a full card width to the right.
  TickerCardChange c;
  c.fromX = x;
  c.fromY = y;
  c.fromInPoints = true;
  // The last number lies above 1, so the card runs slightly past its place before it settles.
  c.moveInCurve = {0.98, 0.18, 0.61, 1.15};
  c.moveInSeconds = 1.0;
  c.fadesIn = true;
  c.fadeInCurve = {0.01, 0.29, 0.3, 0.53};
  c.fadeInSeconds = 0.9;
  c.toX = outX;
  c.toY = outY;
  c.fadesOut = true;
  // The negative last number makes the leaving card draw back a little before it goes.
  c.moveOutCurve = {0.11, 0, 0.79, -0.09};
  c.moveOutSeconds = 1.0;
  return c;
}

TickerCardChange moveTransitionFromLeft() { return moveFrom(-50, 0, 1, 0); }
TickerCardChange moveTransitionFromRight() { return moveFrom(50, 0, -1, 0); }
TickerCardChange moveTransitionFromBottom() { return moveFrom(0, 50, 0, -1); }
TickerCardChange moveTransitionFromTop() { return moveFrom(0, -50, 0, 1); }

// A card pushed in from one edge while the old one leaves at the other.
TickerCardChange slide(double inX, double inY, double outX, double outY) {
  // fromInPoints stays false, so an offset of 1 is a whole card and the two cards move edge to
  // edge. Nothing fades, and the old card leaves on the default ease-out.
  TickerCardChange c;
  c.fromX = inX;
  c.fromY = inY;
  c.moveInCurve = {0.73, 0.1, 0.91, 1.15};
  c.moveInSeconds = 1.0;
  c.toX = outX;
  c.toY = outY;
  return c;
}

}  // namespace

// Return string literals here: layoutFor passes data() on as a null-terminated string.
std::string_view toString(TickerLayout layout) {
  switch (layout) {
    case TickerLayout::wide: return "wide";
    case TickerLayout::stacked: return "stacked";
    case TickerLayout::portrait: return "portrait";
    case TickerLayout::brenwick: return "brenwick";
  }
  return "wide";
}

bool isBrenwickStyle(const std::vector<MetaType>& metadata) {
  for (const MetaType& m : metadata)
    if (equalsIgnoringAsciiCase(m.name, "style") && m.value && equalsIgnoringAsciiCase(*m.value, "brenwick"))
      return true;
  return false;
}

// The order of the tests matters: the style wins over any shape, and portrait over stacked. A 1600
// × 900 frame is wide at a positionHeight of 0.5, since 1600 * 9 / 16 = 900 is not below 900; at
// 1600 × 901 it is stacked.
TickerLayout tickerLayout(bool brenwick, double w, double h, double positionHeight) {
  if (brenwick) return TickerLayout::brenwick;
  if (w < h) return TickerLayout::portrait;
  if (positionHeight > 0.5 || w * 9.0 / 16.0 < h) return TickerLayout::stacked;
  return TickerLayout::wide;
}

double tickerInterval(std::optional<double> itemDuration, const std::optional<TransitionType>& animation) {
  // An item's own duration is used as it is, without the extra second; zero, negative or
  // non-finite ones fall through to the speed. A speed of 4 gives 5 s, one of -3 gives 1 s.
  if (itemDuration && std::isfinite(*itemDuration) && *itemDuration > 0) return *itemDuration;
  double speed = 6.0;
  if (animation && animation->speed && std::isfinite(*animation->speed)) speed = *animation->speed;
  // A card must stay long enough to be drawn; a negative speed would spin the timer.
  return std::max(0.0, speed) + 1.0;
}

// Also yields 0 for an empty list or an index already past the end.
int nextTickerIndex(int index, int count) { return index >= count - 1 ? 0 : index + 1; }

TickerCardChange tickerCardChange(const std::optional<TransitionType>& animation) {
  if (!animation || !animation->type) return moveTransitionFromRight();
  const animationType type = *animation->type;
  // No direction counts as any other direction.
  const directionType direction = animation->direction.value_or(directionType::center);
  if (type == animationType::noAnimation) {
    TickerCardChange c;
    c.immediate = true;
    c.moveInSeconds = c.fadeInSeconds = c.moveOutSeconds = 0;
    return c;
  }
  if (type == animationType::fade) {
    TickerCardChange c;
    // The offsets stay 0, so both cards fade in place.
    c.fadesIn = c.fadesOut = true;
    return c;
  }
  if (type == animationType::movein) {
    if (direction == directionType::right) return moveTransitionFromLeft();
    if (direction == directionType::top) return moveTransitionFromBottom();
    if (direction == directionType::bottom) return moveTransitionFromTop();
    return moveTransitionFromRight();
  }
  if (type == animationType::shift || type == animationType::scroll) {
    if (direction == directionType::right) return slide(-1, 0, 1, 0);
    if (direction == directionType::top) return slide(0, 1, 0, -1);
    if (direction == directionType::bottom) return moveTransitionFromTop();
    return slide(1, 0, -1, 0);
  }
  return moveTransitionFromRight();
}

TickerTextAlignment tickerTextAlignment(bool hasMedia, const std::optional<TransitionType>& animation) {
  if (hasMedia) return TickerTextAlignment::leading;
  // A missing type equals none of the three, so it ends up centred, as do vertical directions.
  if (animation && animation->direction &&
      (animation->type == animationType::movein || animation->type == animationType::shift ||
       animation->type == animationType::scroll)) {
    if (*animation->direction == directionType::left) return TickerTextAlignment::leading;
    if (*animation->direction == directionType::right) return TickerTextAlignment::trailing;
  }
  return TickerTextAlignment::centre;
}

}  // namespace oblanto
