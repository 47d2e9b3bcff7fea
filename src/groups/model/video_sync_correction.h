#pragma once

#include <optional>
#include <string_view>

namespace oblanto {

// How a slave's video catches up with its master's position. No player here can start at a
// given host time, so a correction happens "now": a large difference is jumped over with an exact
// seek that aims ahead by the time the seek itself takes, a small one is played away with a
// slightly faster or slower rate, which shows no jump.
inline constexpr double kVideoSyncSeekAboveMs = 250.0;
inline constexpr double kVideoSyncMaxTrim = 0.02;            // ±2 % of the master's rate
inline constexpr double kVideoSyncTrimSeconds = 2.0;         // a small difference goes in this time
inline constexpr double kVideoSyncWindowSeconds = 3.0;       // no new correction within it
inline constexpr double kVideoSyncDefaultThresholdMs = 8.0;  // half a frame at 60 Hz
// The fastest rate a master's message may ask for; a player plays no faster usefully.
inline constexpr double kVideoSyncMaxRate = 16.0;

// The setting "sync_rate_threshold" (ms) when above 0; else half a 60 Hz frame, so that a video
// that is in step is not corrected every window for a difference no one sees.
double videoSyncThresholdMs(double setting);

// What the slave's own player says now.
struct VideoSyncClock {
  bool ready = false;   // the file is open and can be positioned
  bool paused = false;  // not asked to play
  double position = 0;  // seconds: the shown frame's time plus the time since, at the rate
  double rate = 0;
};

enum class VideoSyncStep {
  none,       // within the threshold, or a correction still runs
  trim,       // play at `rate` for `seconds`, then at the master's rate again
  seek,       // exact seek to `target`, then play at `rate`
  exactSeek,  // paused on both sides: exact seek to `target`, stay paused
};

struct VideoSyncDecision {
  VideoSyncStep step = VideoSyncStep::none;
  double diffMs = 0;  // own position minus the master's
  double target = 0;  // seconds
  double rate = 0;
  double seconds = 0;  // how long the trim lasts
};

// The correction for a master at `masterPosition` playing at `masterRate`. `seekLatency` is how
// long the player's exact seeks take to show their first frame (the seek aims that far ahead
// while playing); `correcting` is true within the window of the last correction. A player that
// is not ready gives none and no difference.
VideoSyncDecision decideVideoSync(const VideoSyncClock& own, double masterPosition, double masterRate,
                                  double thresholdMs, double seekLatency, bool correcting);

// Why a master's time code cannot be applied ("position not finite", ...), none when it can: a
// position that is no number, negative or past the file's end (when known), a rate that is no
// number, negative or above kVideoSyncMaxRate.
std::optional<std::string_view> refuseMasterTime(double position, double rate, std::optional<double> duration);

}  // namespace oblanto
