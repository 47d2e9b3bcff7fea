#pragma once

#include "core/model/clock.h"
#include "playback/model/play_node.h"
#include "playback/model/playback_state.h"

namespace oblanto {

// Receives one event per play of a main-layer slide, when the slide leaves the screen: the state
// copied when it came on screen, the slide node and the time it came on screen. The play-log
// collector implements it; it is called on the main thread, once per play.
class SlidePlayRecorder {
 public:
  virtual ~SlidePlayRecorder() = default;
  virtual void slidePlayed(const PlaybackState& startState, const PlayNode& slide, TimePoint startTime,
                           TimePoint endTime) = 0;
};

}  // namespace oblanto
