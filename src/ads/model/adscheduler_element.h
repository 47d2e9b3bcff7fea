#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "ads/model/order_position.h"
#include "base/model/clock.h"

namespace oblanto {

class DateFormatter;

// One planned ad play: the position it plays (its mediaDuration is the play's length), when the
// order may play next while a plan is built, when the play starts, and its draw of the day.
struct AdschedulerElement {
  AdschedulerElement() = default;
  explicit AdschedulerElement(std::shared_ptr<OrderPosition> p, double draw = 0,
                              std::size_t place = std::numeric_limits<std::size_t>::max())
      : position(std::move(p)), random1(draw), rank(place) {}

  std::shared_ptr<OrderPosition> position;
  std::optional<TimePoint> nextScheduledPlay;
  std::optional<TimePoint> playbackDate;
  double random1 = 0;
  // The position's place among the day's positions: the last tie-break of the plan order.
  std::size_t rank = std::numeric_limits<std::size_t>::max();

  // "<date> - <seconds> - <campaign> - <media> - <ad tag> - <draw>" (no ad tag part without one).
  std::string logDescription(const DateFormatter& formatter) const;
  // The same without the date.
  std::string shortLogDescription() const;
};

// The plan order of two elements, a strict weak order: fillers by their draw; other elements by
// playback date, then next play (dated ones first), then their draw; then the rank.
bool plannedBefore(const AdschedulerElement& a, const AdschedulerElement& b);

}  // namespace oblanto
