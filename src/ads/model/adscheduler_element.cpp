/*
 * Writes planned plays as log lines and defines the order in which they are sorted. The comparison
 * goes from the strongest key to the weakest, and each key passes on to the next only when both
 * sides are equal in it. Both the log text and the comparison read through `position`, which must
 * be set.
 */
#include "ads/model/adscheduler_element.h"

#include <fmt/format.h>

#include <cmath>

#include "base/model/date_formatter.h"

namespace oblanto {
namespace {

// To whole milliseconds: 12.34567 becomes 12.346, which the log shows as 12.3460.
double roundedSeconds(double seconds) { return std::round(seconds * 1000.0) / 1000.0; }

// Earlier dates first, an element with a date before one without; none when that does not decide.
std::optional<bool> byDate(const std::optional<TimePoint>& a, const std::optional<TimePoint>& b) {
  if (a.has_value() != b.has_value()) return a.has_value();
  if (a && *a != *b) return *a < *b;
  return std::nullopt;
}

}  // namespace

std::string AdschedulerElement::logDescription(const DateFormatter& formatter) const {
  const std::string date = playbackDate ? formatter.format(*playbackDate) : std::string("0001-01-01T00:00:00.000");
  return date + " - " + shortLogDescription();
}

std::string AdschedulerElement::shortLogDescription() const {
  const OrderPosition& p = *position;
  if (p.adtagUrl)
    return fmt::format("{:9.4f} - {} - {} - {} - {:f}", roundedSeconds(p.mediaDuration), p.campaignName, p.mediaName,
                       *p.adtagUrl, random1);
  return fmt::format("{:9.4f} - {} - {} - {:f}", roundedSeconds(p.mediaDuration), p.campaignName, p.mediaName, random1);
}

bool plannedBefore(const AdschedulerElement& a, const AdschedulerElement& b) {
  const bool fillerA = a.position->orderType == "filler";
  const bool fillerB = b.position->orderType == "filler";
  if (fillerA != fillerB) return fillerA;
  // Fillers skip the dates: a placed one keeps its old playbackDate, which would otherwise
  // outweigh its new draw.
  if (!fillerA) {
    if (auto decided = byDate(a.playbackDate, b.playbackDate)) return *decided;
    if (auto decided = byDate(a.nextScheduledPlay, b.nextScheduledPlay)) return *decided;
  }
  if (a.random1 != b.random1) return a.random1 < b.random1;
  // Equal draws fall back to the rank, so the order does not hang on the sort.
  return a.rank < b.rank;
}

}  // namespace oblanto
