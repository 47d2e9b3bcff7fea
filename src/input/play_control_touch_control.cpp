#include "input/play_control_touch_control.h"

#include <algorithm>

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
  for (Timeline layer : {Timeline::foreground, Timeline::main, Timeline::background}) {
    const SlideViewModel* slide = control_->current().layer(layer).model();
    if (slide == nullptr) continue;
    std::vector<ComponentViewModel*> models;
    for (PlaybackComponent* c : slide->componentModels())
      if (auto* m = dynamic_cast<ComponentViewModel*>(c)) models.push_back(m);
    std::stable_sort(models.begin(), models.end(), [](const ComponentViewModel* a, const ComponentViewModel* b) {
      return a->positionState().z > b->positionState().z;
    });
    for (ComponentViewModel* m : models) {
      if (!m->isVisible()) continue;
      const auto& shape = m->currentShape();
      const auto& close = m->closeShape();
      if ((shape && shape->contains(point.x, point.y)) || (close && close->contains(point.x, point.y)))
        return std::make_shared<ComponentTouchTarget>(*m);
    }
  }
  return nullptr;
}

}  // namespace oblanto
