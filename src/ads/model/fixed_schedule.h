#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/model/clock.h"

namespace oblanto {

// One spot of a ready-made loop.
struct FixedSpot {
  std::string mediaId;
  std::string mediaType;
  std::optional<std::string> orderpositionId;
  std::optional<double> mediaDuration;  // seconds
};

// A ready-made loop for one player group, in force from its day on until a newer one is dated.
struct FixedSchedule {
  TimePoint day;
  std::string playergroup;
  std::vector<FixedSpot> spots;

  bool operator==(const FixedSchedule& other) const { return day == other.day; }
};

}  // namespace oblanto
