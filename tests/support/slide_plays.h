#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "playback/slide_play_recorder.h"

namespace oblanto::testing {

// Keeps the ids of the slides whose plays were recorded, in order.
class SlidePlays final : public SlidePlayRecorder {
 public:
  void slidePlayed(const PlaybackState&, const PlayNode& slide, TimePoint, TimePoint) override {
    ids.push_back(slide.id());
  }
  bool has(const std::string& id) const { return std::find(ids.begin(), ids.end(), id) != ids.end(); }
  std::vector<std::string> ids;
};

}  // namespace oblanto::testing
