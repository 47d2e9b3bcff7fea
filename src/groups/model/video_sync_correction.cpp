#include "groups/model/video_sync_correction.h"

#include <algorithm>
#include <cmath>

namespace oblanto {

double videoSyncThresholdMs(double setting) {
  return std::isfinite(setting) && setting > 0 ? setting : kVideoSyncDefaultThresholdMs;
}

VideoSyncDecision decideVideoSync(const VideoSyncClock& own, double masterPosition, double masterRate,
                                  double thresholdMs, double seekLatency, bool correcting) {
  VideoSyncDecision d;
  if (!own.ready) return d;
  d.diffMs = (own.position - masterPosition) * 1000.0;
  if (correcting || !(std::abs(d.diffMs) > thresholdMs)) return d;
  if (masterRate == 0.0 && own.paused) {
    d.step = VideoSyncStep::exactSeek;
    d.target = masterPosition;
    return d;
  }
  d.rate = masterRate;
  if (std::abs(d.diffMs) > kVideoSyncSeekAboveMs || masterRate == 0.0 || own.paused) {
    // Jumped over; while the master plays, the picture is meant to land where the master is by
    // the time the seek has shown its first frame.
    d.step = VideoSyncStep::seek;
    const double ahead = std::isfinite(seekLatency) ? std::clamp(seekLatency, 0.0, 1.0) : 0.0;
    d.target = masterPosition + ahead * masterRate;
    return d;
  }
  // Behind: a little faster; ahead: a little slower, until the difference has been played away.
  const double trim = std::clamp(-d.diffMs / (kVideoSyncTrimSeconds * 1000.0), -kVideoSyncMaxTrim, kVideoSyncMaxTrim);
  d.step = VideoSyncStep::trim;
  d.rate = masterRate * (1.0 + trim);
  d.seconds = std::abs(d.diffMs) / (std::abs(trim) * masterRate * 1000.0);
  return d;
}

std::optional<std::string_view> refuseMasterTime(double position, double rate, std::optional<double> duration) {
  if (!std::isfinite(position)) return "position not finite";
  if (position < 0) return "position negative";
  if (duration && *duration > 0 && position > *duration) return "position past the end";
  if (!std::isfinite(rate)) return "rate not finite";
  if (rate < 0) return "rate negative";
  if (rate > kVideoSyncMaxRate) return "rate too fast";
  return std::nullopt;
}

}  // namespace oblanto
