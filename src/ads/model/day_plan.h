#pragma once

// The plan of ad plays of one calendar day: a pure function of the order file, the positions
// accepted for the player, its groups, the day and the zone, so every player with the same orders,
// groups and zone, and every rebuild of the day, plans the same plays.

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "ads/model/adscheduler_element.h"
#include "ads/model/calendar_day.h"
#include "ads/model/order_positions.h"
#include "ads/model/position_acceptance.h"
#include "base/model/clock.h"
#include "base/model/time_zone.h"

namespace oblanto {

class DateFormatter;

enum class AdAlgorithm { broadcastLoops, autoDistributed };

// "broadcastLoops" or "autoDistributed"; none for any other text.
std::optional<AdAlgorithm> adAlgorithmFromString(const std::string& text);

struct PlanRequest {
  std::shared_ptr<const OrderPositions> orders;
  std::vector<std::shared_ptr<OrderPosition>> positions;  // those accepted for the player
  PlayerGroups groups;
  CalendarDay day;
  TimeZone zone = TimeZone::utc();
  const Clock* clock = &SystemClock::shared();  // dates the placeholders' bookings
  std::stop_token stop;                         // a build stops early when asked to
};

struct DayPlan {
  CalendarDay day;
  TimePoint start;  // the day's first and last moment in the zone
  TimePoint end;
  std::vector<AdschedulerElement> elements;  // in play order, each with its playback date
  // The broadcast loop the day repeats, when one was built from the orders.
  std::optional<std::vector<AdschedulerElement>> loop;
  // Ad tags and the fillers to play when they have no media: (job, filler).
  std::vector<std::pair<std::shared_ptr<OrderPosition>, std::shared_ptr<OrderPosition>>> alternateFillers;
};

// The day's plan by the algorithm; an empty plan when nothing can be planned.
DayPlan planDay(AdAlgorithm algorithm, const PlanRequest& request);

// The plan's element lines, dated in the zone ("yyyy-MM-dd'T'HH:mm:ss.SSS").
std::vector<std::string> planLines(const std::vector<AdschedulerElement>& elements, const TimeZone& zone);
// SHA-256 (hex) of the lines, each ended by a line feed.
std::string planDigest(const std::vector<std::string>& lines);

// The formatter of the element lines in a zone.
DateFormatter planDateFormatter(const TimeZone& zone);

}  // namespace oblanto
