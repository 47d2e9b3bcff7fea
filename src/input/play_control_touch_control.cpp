/*
 * Forwards touch requests to the playback controller through a QPointer, which turns null when the
 * controller is destroyed; from then on calls do nothing and hit tests find no target.
 */
#include "input/play_control_touch_control.h"

#include "components/component_view_model.h"
#include "input/component_touch_target.h"
#include "playback/play_control.h"
#include "playback/slide_view_model.h"

namespace oblanto {

PlayControlTouchControl::PlayControlTouchControl(PlayControl& control) : control_(&control) {}

void PlayControlTouchControl::startTouchTimeoutTimer() {
  if (control_) control_->startTouchTimeoutTimer();
}

void PlayControlTouchControl::handleSwipe(double dx, double dy) {
  if (control_) control_->handleSwipe(dx, dy);
}

std::shared_ptr<TouchTarget> PlayControlTouchControl::componentAt(ScreenPoint point) {
  if (!control_) return nullptr;
  // A hit that is no ComponentViewModel counts as no hit, just like null.
  auto* model = dynamic_cast<ComponentViewModel*>(control_->componentAt(point.x, point.y));
  return model != nullptr ? std::make_shared<ComponentTouchTarget>(*model) : nullptr;
}

}  // namespace oblanto
