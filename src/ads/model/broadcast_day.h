#pragma once

#include "ads/model/day_plan.h"

namespace oblanto {

// A broadcast-loops day: image fill from the local midnight to the window of the player's first
// group, the group's loop repeated back to back over the window, image fill to the next midnight.
// The loop is the group's fixed schedule in force, when its orders are the day's, else built from
// the day's orders, news and fillers. The window and the weekday are those of the planned date in
// the zone; the booking periods and the seed are taken at 00:00 GMT of that date.
DayPlan planBroadcastDay(const PlanRequest& request);

}  // namespace oblanto
