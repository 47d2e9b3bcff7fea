#pragma once

#include <vector>

#include "ads/model/adscheduler_element.h"
#include "base/model/clock.h"

namespace oblanto {

class Random;

// One loop of a broadcast-loops day from the day's jobs (orders, news, entertainment) and fillers,
// each sorted by their draws: every job's plays for one loop, then fillers in rounds while they
// fit, then image fills of up to 5 s, dealt into slots so that, wherever the counts allow, no two
// neighbouring plays share a category (also across the loop's end). Every random choice is a draw
// of the day's generator, in a fixed order. `loops` is at least 1; `now` dates the image fills.
std::vector<AdschedulerElement> buildLoop(const std::vector<AdschedulerElement>& jobs,
                                          const std::vector<AdschedulerElement>& fillers, Random& random, long loops,
                                          double loopLength, TimePoint now);

}  // namespace oblanto
