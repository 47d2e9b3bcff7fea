#pragma once

#include <QPointer>

#include <string>

#include "playback/model/trigger.h"

namespace oblanto {

class PlayControl;

// What the code readers ask of playback: say why the next change happens, play what a code
// names, and count a viewer's action. On the main thread.
class InputPlayback {
 public:
  virtual ~InputPlayback() = default;
  virtual void setTrigger(TriggerKind trigger) = 0;
  // True when a component or element carries the code.
  virtual bool play(const std::string& code) = 0;
  virtual void startTouchTimeoutTimer() = 0;
};

// The player's own controller; does nothing once the controller is gone.
class PlayControlInputPlayback final : public InputPlayback {
 public:
  explicit PlayControlInputPlayback(PlayControl& control);
  void setTrigger(TriggerKind trigger) override;
  bool play(const std::string& code) override;
  void startTouchTimeoutTimer() override;

 private:
  QPointer<PlayControl> control_;
};

}  // namespace oblanto
