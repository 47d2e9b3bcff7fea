#pragma once

#include "playback/slide_play_recorder.h"

namespace oblanto {

class PlayLogCollector;
struct PlayFacts;

// Writes one play-log row per main-layer slide play, and per component play with a customer
// reference, through the play-log collector.
class PlayLogSlideRecorder final : public SlidePlayRecorder {
 public:
  explicit PlayLogSlideRecorder(PlayLogCollector& collector) : collector_(collector) {}
  void slidePlayed(const PlaybackState& startState, const PlayNode& slide, TimePoint startTime,
                   TimePoint endTime) override;
  // A row of log type "Component": the slide's columns (none without a slide), the planned
  // duration, the reference, the component's name and id.
  void componentPlayed(const PlaybackState& state, const PlayNode* slide, const ComponentPlay& play) override;

  // The facts of a slide play: the slide and its ancestors (timeline, program, channel, root).
  static PlayFacts facts(const PlaybackState& startState, const PlayNode& slide, TimePoint startTime);
  static PlayFacts facts(const PlaybackState& state, const PlayNode* slide, const ComponentPlay& play);

 private:
  PlayLogCollector& collector_;
};

}  // namespace oblanto
