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
  // The foreground slide first, then the main and the background one; within a slide the
  // highest component first; hidden ones are skipped; the component's shape or its close
  // button's must hold the point.
  std::shared_ptr<TouchTarget> componentAt(ScreenPoint point) override;
  void handleSwipe(double dx, double dy) override;

 private:
  QPointer<PlayControl> control_;
};

}  // namespace oblanto
