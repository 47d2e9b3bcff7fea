#pragma once

#include <optional>
#include <string>

#include "base/model/clock.h"
#include "playback/model/play_node.h"
#include "playback/model/playback_state.h"

namespace oblanto {

// One play of a component with a customer reference, as its view saw it.
struct ComponentPlay {
  std::string id;    // the component model's id
  std::string name;  // the component model's name
  std::string referenceId;
  TimePoint startTime;
  std::optional<double> plannedDuration;  // seconds, when the model has a duration
};

// Receives one event per play of a main-layer slide, when the slide leaves the screen: the state
// copied when it came on screen, the slide node and the time it came on screen. The play-log
// collector implements it; it is called on the main thread, once per play. Component views report
// their plays the same way, with the controller's current state and their slide, when known.
class SlidePlayRecorder {
 public:
  virtual ~SlidePlayRecorder() = default;
  virtual void slidePlayed(const PlaybackState& startState, const PlayNode& slide, TimePoint startTime,
                           TimePoint endTime) = 0;
  virtual void componentPlayed(const PlaybackState& /*state*/, const PlayNode* /*slide*/, const ComponentPlay& /*play*/) {}
};

}  // namespace oblanto
