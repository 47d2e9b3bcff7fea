/*
 * Forwards the code readers' requests to the play controller through a guarded pointer, which
 * turns null when the controller is destroyed.
 */
#include "input/input_playback.h"

#include "playback/play_control.h"

namespace oblanto {

PlayControlInputPlayback::PlayControlInputPlayback(PlayControl& control) : control_(&control) {}

void PlayControlInputPlayback::setTrigger(TriggerKind trigger) {
  if (control_) control_->current().setTrigger(Trigger(trigger));
}

// False also when the controller is gone; the code is looked up from slide level.
bool PlayControlInputPlayback::play(const std::string& code) {
  return control_ && control_->play(code, PlaylistLevel::slide, true);
}

void PlayControlInputPlayback::startTouchTimeoutTimer() {
  if (control_) control_->startTouchTimeoutTimer();
}

}  // namespace oblanto
