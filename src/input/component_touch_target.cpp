/*
 * Maps touch gestures onto the view model of one component. The model is held weakly, so each call
 * checks it first and falls back to a neutral result once it is gone: not draggable, an empty
 * placement, "gone" as the description. Placements are read from and written to the model's own
 * position state, so none is cached here.
 */
#include "input/component_touch_target.h"

namespace oblanto {

std::string ComponentTouchTarget::description() const {
  return model_ ? model_->kind() + " " + model_->id() + " (" + model_->name() + ")" : std::string("gone");
}

bool ComponentTouchTarget::draggable() const {
  return model_ && model_->element().params && model_->element().params->draggable;
}

bool ComponentTouchTarget::isWebPage() const { return model_ && model_->kind() == "website"; }

TouchPlacement ComponentTouchTarget::placement() const {
  if (!model_) return {};
  const PositionState& p = model_->positionState();
  return {p.x, p.y, p.width, p.height, static_cast<float>(p.zoom), p.rotation};
}

void ComponentTouchTarget::setPlacement(const TouchPlacement& placement, std::chrono::milliseconds) {
  if (!model_) return;
  // Starting from the current state leaves the other fields alone, among them width and height,
  // which the given placement also carries. The animation time is not used.
  PositionState p = model_->positionState();
  p.x = placement.x;
  p.y = placement.y;
  p.zoom = placement.zoom;
  p.rotation = placement.rotation;
  model_->setPositionState(p);
}

void ComponentTouchTarget::touchDown(ScreenPoint at) {
  if (model_) model_->touchDown(at.x, at.y);
}
void ComponentTouchTarget::touchMoved(ScreenPoint to) {
  if (model_) model_->touchMoved(to.x, to.y);
}
void ComponentTouchTarget::touchUp(ScreenPoint at) {
  if (model_) model_->touchUp(at.x, at.y);
}
void ComponentTouchTarget::tap(ScreenPoint at) {
  if (model_) model_->handleTap(at.x, at.y);
}
void ComponentTouchTarget::bringToFront() {
  if (model_) model_->bringToFront();
}

bool ComponentTouchTarget::handOverIfOffScreen() {
  if (!model_) return true;  // nothing left to move
  // As at the end of a mouse drag: handed over, the component comes back to its place.
  return model_->handOver().endDrag();
}

}  // namespace oblanto
