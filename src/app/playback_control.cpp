/*
 * Maps application triggers to their enumerator names as static text the caller need not free; an
 * unlisted value gives a question mark.
 */
#include "app/playback_control.h"

namespace oblanto {

const char* toString(AppTrigger trigger) {
  switch (trigger) {
    case AppTrigger::NONE: return "NONE";
    case AppTrigger::STOP_BY_SLEEP: return "STOP_BY_SLEEP";
    case AppTrigger::WAKE_UP_FROM_SLEEP: return "WAKE_UP_FROM_SLEEP";
    case AppTrigger::KEYBOARD_LEFT_ARROW: return "KEYBOARD_LEFT_ARROW";
    case AppTrigger::KEYBOARD_RIGHT_ARROW: return "KEYBOARD_RIGHT_ARROW";
  }
  return "?";
}

}  // namespace oblanto
