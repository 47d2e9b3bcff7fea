/*
 * Computes when a folder's next track is due and counts unsounded tracks in a row, falling silent
 * when they fill a pass.
 */
#include "media/audio/model/audio_folder_pace.h"

#include <algorithm>
#include <cmath>

namespace oblanto {

double AudioFolderPace::nextTrackInterval(double fileLength, double fadeDuration) {
  // A 180 s track with a 3 s fade gives 177; a 2 s track gives 1.
  const double interval = fileLength - fadeDuration;
  return std::isfinite(interval) ? std::max(kMinimumInterval, interval) : kMinimumInterval;
}

bool AudioFolderPace::trackEnded(bool played, std::size_t trackCount) {
  if (silent_) return false;
  unplayedRun_ = played ? 0 : unplayedRun_ + 1;
  if (trackCount > 0 && unplayedRun_ >= trackCount) silent_ = true;
  return !silent_;
}

void AudioFolderPace::restart() {
  unplayedRun_ = 0;
  silent_ = false;
}

}  // namespace oblanto
