#pragma once

#include "playback/model/player_state.h"
#include "playback/model/scheduler_state.h"
#include "playback/model/trigger.h"

namespace oblanto {

// The shared playback status. A value type: a copy keeps the values of the moment it was made.
struct PlaybackState {
  PLAYER_STATE playerState = PLAYER_STATE::NONE;
  SCHEDULER_STATE schedulerState = SCHEDULER_STATE::INACTIVE;
  Trigger trigger;

  PlaybackState copy() const { return *this; }
  bool operator==(const PlaybackState&) const = default;
};

}  // namespace oblanto
