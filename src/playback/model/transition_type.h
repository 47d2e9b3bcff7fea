#pragma once

// Transitions are the playlist model's records; playback adds the easing a type uses by default.

#include "playlist/model/transition_type.h"

namespace oblanto {

using playlist::animationType;
using playlist::directionType;
using playlist::TimingType;
using playlist::TransitionType;

// The easing of a type when its transition names none.
TimingType defaultTiming(animationType type);

}  // namespace oblanto
