#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "playlist/model/content/content_type.h"

namespace oblanto {

// What a video element asks of its player, read once from the content.
struct VideoSettings {
  double startingPosition = 0;  // "cutbeginning" seconds
  double playbackRate = 1.0;    // "speed"
  bool subtitle = false;
  bool loop = false;  // the time parameters' loop flag
  bool pausedAtStart = false;
};
VideoSettings videoSettingsOf(const ContentType& content);

// The time of the video at which the component's showing ends: its duration played at the rate
// from the start offset (10 s at speed 2.0 from 5 s ends at 25 s). None without a duration.
std::optional<double> componentEndTime(std::optional<double> componentDuration, double rate, double start);

// The forward end of the item: the smaller of the component's end and the video's own length.
// None while neither is known.
std::optional<double> forwardEndTime(std::optional<double> componentEnd, std::optional<double> assetDuration);

enum class SeekKind { forward, backward, absolute };
// Where a seek command goes; not clamped to the video's range.
double seekTarget(SeekKind kind, double current, double seconds);

// Wall-clock time until a playhead at `position` moving at `rate` reaches `target`; none when it
// never gets there (paused, still, or moving away). Zero when it is already there.
std::optional<std::chrono::milliseconds> wallTimeUntil(double position, double target, double rate);

// What the end of the item does.
enum class VideoEndAction {
  loop,           // seek back to the start offset; a playing player plays on
  pauseAndLoop,   // startpaused: pause (external), then seek back to the start offset
  hide,           // the component is hidden; the slide's own timing goes on
  hideAndFinish,  // hidden, and the slide moves on: nothing else would end an endless slide
  flingoRestart,  // handed-over content shown without end: from 0 at rate 1.0
  flingoEnd,      // handed-over content ends its showing
};
VideoEndAction videoEndAction(const ContentType& content, bool pausedAtStart, bool slideHasEnd);

// The error line for a rate the item cannot play, or none.
std::optional<std::string> unsupportedRateMessage(double rate, bool canPlaySlowForward, bool canPlayFastForward,
                                                  const std::string& componentId);

// The index of the subtitle track to select: tracks filtered and ordered by the preferred
// languages (language subtags compared without case; "en" matches "en-GB"), the first one.
// Tracks without a language never match.
std::optional<std::size_t> preferredSubtitleTrack(const std::vector<std::string>& trackLanguages,
                                                  const std::vector<std::string>& preferredLanguages);

}  // namespace oblanto
