/*
 * Lets the start-up run without real playback: the calls defined here write a log line and change
 * no state, since the class holds none. The trigger is logged by name through `toString`.
 */
#include "app/stand_in_playback_control.h"

#include "core/logging/log.h"

namespace oblanto {

const char* toString(AppTrigger trigger) {
  switch (trigger) {
    case AppTrigger::NONE: return "NONE";
    case AppTrigger::STOP_BY_SLEEP: return "STOP_BY_SLEEP";
    case AppTrigger::WAKE_UP_FROM_SLEEP: return "WAKE_UP_FROM_SLEEP";
    case AppTrigger::KEYBOARD_LEFT_ARROW: return "KEYBOARD_LEFT_ARROW";
    case AppTrigger::KEYBOARD_RIGHT_ARROW: return "KEYBOARD_RIGHT_ARROW";
  }
  // Reached only by a value outside the listed triggers, such as a cast integer or an enumerator
  // added without a case here; the log then shows "?".
  return "?";
}

StandInPlaybackControl::StandInPlaybackControl() { LOG_INFO("MainPlayControl created (stand-in)"); }
void StandInPlaybackControl::setTrigger(AppTrigger trigger) { LOG_INFO("playback: trigger {}", toString(trigger)); }
void StandInPlaybackControl::resetStateForWake() { LOG_INFO("playback: state reset for wake"); }
void StandInPlaybackControl::play() { LOG_INFO("playback: play"); }
void StandInPlaybackControl::stop() { LOG_INFO("playback: stop"); }
void StandInPlaybackControl::retryConnection() { LOG_INFO("playback: retryConnection"); }
void StandInPlaybackControl::startTouchTimeoutTimer() { LOG_INFO("playback: startTouchTimeoutTimer"); }
void StandInPlaybackControl::playPreviousSlide() { LOG_INFO("playback: playPreviousSlide"); }
// False tells the caller that nothing was played, so it must not count on a slide having started.
bool StandInPlaybackControl::playNextFromMainSlide() {
  LOG_INFO("playback: no main slide");
  return false;
}
void StandInPlaybackControl::loadAdvertisingSettings() { LOG_INFO("playback: loadAdvertisingSettings"); }

}  // namespace oblanto
