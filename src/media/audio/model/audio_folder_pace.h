#pragma once

#include <cstddef>

namespace oblanto {

// The pace of a sound folder: when the next track starts, and when the folder gives up because
// none of its tracks sounds. A folder of unplayable files would otherwise change track without end.
class AudioFolderPace {
 public:
  // No track change comes sooner than this after the last one.
  static constexpr double kMinimumInterval = 1.0;

  // Seconds from a track's start to the fade-out that ends it: its length less the fade.
  static double nextTrackInterval(double fileLength, double fadeDuration);

  // A track of a folder of `trackCount` tracks ended; `played` when it sounded. Returns false once
  // a whole pass of the folder went by without a track that sounded: the folder goes silent.
  bool trackEnded(bool played, std::size_t trackCount);
  // The folder is played again: it moves on once more.
  void restart();
  bool silent() const { return silent_; }

 private:
  std::size_t unplayedRun_ = 0;
  bool silent_ = false;
};

}  // namespace oblanto
