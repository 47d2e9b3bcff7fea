/*
 * Picks an easing from the animation type alone: ease in and out for five types, elastic for
 * flingo, linear for the rest.
 */
#include "playback/model/transition_timing.h"

namespace oblanto {

TimingType defaultTiming(animationType type) {
  switch (type) {
    case animationType::movein:
    case animationType::shift:
    case animationType::zoom:
    case animationType::zoomin:
    case animationType::flip:
      return TimingType::easeInOut;
    case animationType::flingo:
      return TimingType::flingoElasticOut;
    default:
      return TimingType::linear;
  }
}

}  // namespace oblanto
