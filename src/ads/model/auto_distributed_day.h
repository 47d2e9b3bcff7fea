#pragma once

#include "ads/model/day_plan.h"

namespace oblanto {

// An auto-distributed day: from local midnight to the next, every order and news position plays
// as often as it is booked (spread over its slot by its impressions, never closer than its own
// length), inside its slot, on its weekdays, between its first and last play; fillers in a seeded
// random order fill the time between, image fills where no filler fits. The orders are kept in an
// ordered set: a step takes out and puts back only the orders it places.
DayPlan planAutoDistributedDay(const PlanRequest& request);

// The same day with the orders sorted anew after every step, as the algorithm is written: the
// oracle the set is held to, and the benchmark's measure of what the set saves.
DayPlan planAutoDistributedDayByResorting(const PlanRequest& request);

}  // namespace oblanto
