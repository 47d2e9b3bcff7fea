/*
 * Works out when a video ends, where a seek goes, what follows the end and which subtitle track
 * fits, from plain values without touching a player. componentEndTime() and forwardEndTime() give
 * positions in the video; wallTimeUntil() turns the distance to such a position into a real-time
 * wait.
 */
#include "media/shared/model/video_timing.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"

namespace oblanto {
namespace {

// The primary language subtag in lower case: "en" of "en-GB", "en_US" or "EN".
std::string primaryLanguage(const std::string& tag) { return lowerAscii(tag.substr(0, tag.find_first_of("-_"))); }

}  // namespace

VideoSettings videoSettingsOf(const ContentType& content) {
  VideoSettings s;
  if (const auto& d = content.data) {
    // A missing, NaN or infinite value leaves the default in place, here 0 s and below rate 1.0.
    if (d->cutbeginning() && std::isfinite(*d->cutbeginning())) s.startingPosition = *d->cutbeginning();
    if (d->speed() && std::isfinite(*d->speed())) s.playbackRate = *d->speed();
    s.subtitle = d->subtitle.value_or(false);
    s.pausedAtStart = d->startpaused.value_or(false);
  }
  if (content.params) s.loop = content.params->time.loop;
  return s;
}

std::optional<double> componentEndTime(std::optional<double> componentDuration, double rate, double start) {
  if (!componentDuration || !std::isfinite(*componentDuration)) return std::nullopt;
  return *componentDuration * rate + start;
}

std::optional<double> forwardEndTime(std::optional<double> componentEnd, std::optional<double> assetDuration) {
  // The negated test also drops NaN, for which every comparison is false.
  if (assetDuration && !(*assetDuration > 0)) assetDuration.reset();  // unknown length
  if (componentEnd && assetDuration) return std::min(*componentEnd, *assetDuration);
  return componentEnd ? componentEnd : assetDuration;
}

double seekTarget(SeekKind kind, double current, double seconds) {
  switch (kind) {
    case SeekKind::forward: return current + seconds;
    case SeekKind::backward: return current - seconds;
    case SeekKind::absolute: break;
  }
  return seconds;
}

std::optional<std::chrono::milliseconds> wallTimeUntil(double position, double target, double rate) {
  if (!std::isfinite(position) || !std::isfinite(target) || !std::isfinite(rate)) return std::nullopt;
  // Tested before the rate, so a playhead already at the target gives zero even while paused.
  if (position >= target) return std::chrono::milliseconds(0);
  if (rate <= 0) return std::nullopt;
  // Rounded up so the wait never falls short: from 5 s to 6 s at rate 1.5 is 666.67 ms, giving
  // 667.
  return std::chrono::milliseconds(static_cast<long long>(std::ceil((target - position) / rate * 1000.0)));
}

VideoEndAction videoEndAction(const ContentType& content, bool pausedAtStart, bool slideHasEnd) {
  // Handed-over content is decided first; its loop flag and the slide's end are not consulted.
  if (content.flingoData()) {
    return content.flingoData()->infinite ? VideoEndAction::flingoRestart : VideoEndAction::flingoEnd;
  }
  if (content.params && content.params->time.loop) {
    return pausedAtStart ? VideoEndAction::pauseAndLoop : VideoEndAction::loop;
  }
  return slideHasEnd ? VideoEndAction::hide : VideoEndAction::hideAndFinish;
}

std::optional<std::string> unsupportedRateMessage(double rate, bool canPlaySlowForward, bool canPlayFastForward,
                                                  const std::string& componentId) {
  // Rate 0 gives no message, nor do rates from 1.0 to 2.0 inclusive.
  if (rate > 0 && rate < 1.0 && !canPlaySlowForward) {
    return "video does not support playback rates < 1.0, content id: " + componentId;
  }
  if (rate > 2.0 && !canPlayFastForward) return "video does not support playback rates > 2.0, content id: " + componentId;
  return std::nullopt;
}

std::optional<std::size_t> preferredSubtitleTrack(const std::vector<std::string>& trackLanguages,
                                                  const std::vector<std::string>& preferredLanguages) {
  // Preference order outranks track order: tracks "de", "en-GB" with preferences "en", "de" give
  // index 1.
  for (const auto& preferred : preferredLanguages) {
    const std::string want = primaryLanguage(preferred);
    // An empty subtag would otherwise match tracks without a language.
    if (want.empty()) continue;
    for (std::size_t i = 0; i < trackLanguages.size(); ++i) {
      if (primaryLanguage(trackLanguages[i]) == want) return i;
    }
  }
  return std::nullopt;
}

}  // namespace oblanto
