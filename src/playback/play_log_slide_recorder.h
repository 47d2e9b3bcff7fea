#pragma once

#include "playback/slide_play_recorder.h"

namespace oblanto {

class PlayLogCollector;
struct PlayFacts;

// Writes one play-log row per main-layer slide play through the play-log collector.
class PlayLogSlideRecorder final : public SlidePlayRecorder {
 public:
  explicit PlayLogSlideRecorder(PlayLogCollector& collector) : collector_(collector) {}
  void slidePlayed(const PlaybackState& startState, const PlayNode& slide, TimePoint startTime,
                   TimePoint endTime) override;

  // The facts of a slide play: the slide and its ancestors (timeline, program, channel, root).
  static PlayFacts facts(const PlaybackState& startState, const PlayNode& slide, TimePoint startTime);

 private:
  PlayLogCollector& collector_;
};

}  // namespace oblanto
