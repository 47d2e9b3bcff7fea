#pragma once

// Transitions are the playlist model's records; playback adds the easing a type uses by default.

#include "playlist/model/content/transition_type.h"

namespace oblanto {

// The easing of a type when its transition names none.
TimingType defaultTiming(animationType type);

}  // namespace oblanto
