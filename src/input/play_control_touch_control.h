#pragma once

#include <QPointer>

#include "input/model/touch_seams.h"

namespace oblanto {

class PlayControl;

// The playback controller as the TUIO listener needs it: the touch timeout, swipes and the
// component under a point.
class PlayControlTouchControl final : public TouchControl {
 public:
  explicit PlayControlTouchControl(PlayControl& control);
  void startTouchTimeoutTimer() override;
  // The controller's hit test.
  std::shared_ptr<TouchTarget> componentAt(ScreenPoint point) override;
  void handleSwipe(double dx, double dy) override;

 private:
  QPointer<PlayControl> control_;
};

}  // namespace oblanto
