/*
 * Turns gesture callbacks into placements of the component. Each gesture handler first checks
 * enabled(); those that place the component read its placement from the model, let logic_ compute
 * the new one and write it back through apply(). A running drag only shifts the view by the
 * offset, and the model's position changes when the drag ends. A drag or pinch holds back the
 * touch timeout until gestureFinished() starts it again and queues the hand-over check.
 */
#include "input/draggable_controller.h"

#include <QTimer>

#include <cmath>

#include "base/settings/settings.h"
#include "playback/play_control.h"

namespace oblanto {
namespace {

// The predicted end is the position plus a quarter second of velocity: x = 100 with vx = 800
// predicts 100 + 800 * 0.25 = 300.
DragSample sampleOf(double x, double y, double tx, double ty, double vx, double vy, double time) {
  return DragSample{x, y, x + vx * DraggableController::kPredictionSeconds,
                    y + vy * DraggableController::kPredictionSeconds, tx, ty, time};
}

constexpr double kRadiansPerDegree = 0.017453292519943295;

}  // namespace

DraggableController::DraggableController(QObject* parent) : QObject(parent) {}

void DraggableController::setComponent(ComponentViewModel* component) {
  if (component_ == component) return;
  component_ = component;
  // A fresh logic drops whatever gestures on the previous component left in it.
  logic_ = DraggableLogic();
  emit componentChanged();
}

bool DraggableController::enabled() const {
  // Guards the handlers: placement() and apply() use component_ unchecked, so they may run only
  // after this returned true.
  return component_ && component_->element().params && component_->element().params->draggable;
}

DragPlacement DraggableController::placement() const {
  const PositionState& p = component_->positionState();
  return DragPlacement{static_cast<float>(p.x),  static_cast<float>(p.y),     static_cast<float>(p.z),
                       static_cast<float>(p.width), static_cast<float>(p.height), p.mirrorX,
                       p.mirrorY,                static_cast<float>(p.zoom),  p.rotation};
}

void DraggableController::apply(const DragPlacement& d) {
  PositionState p = component_->positionState();
  p.x = d.x;
  p.y = d.y;
  p.z = d.z;
  p.width = d.width;
  p.height = d.height;
  p.mirrorX = d.mirrorX;
  p.mirrorY = d.mirrorY;
  p.zoom = d.zoom;
  p.rotation = d.rotation;
  component_->setPositionState(p);
}

void DraggableController::stopTouchTimeout() { component_->control().cancelTouchTimeoutTimer(); }

void DraggableController::gestureFinished() {
  component_->control().startTouchTimeoutTimer();
  QPointer<ComponentViewModel> model = component_;
  // The check waits for the next turn of the event loop, so it sees the placement the calling
  // handler applied last, even where apply() follows this call as in doubleTapped().
  QTimer::singleShot(0, this, [model] {
    if (model) model->handOver().endDrag();
  });
}

void DraggableController::setOffset(double x, double y) {
  if (offsetX_ == x && offsetY_ == y) return;
  offsetX_ = x;
  offsetY_ = y;
  emit offsetChanged();
}

void DraggableController::dragChanged(double x, double y, double tx, double ty, double vx, double vy, double time) {
  if (!enabled()) return;
  setOffset(tx, ty);
  stopTouchTimeout();
  if (logic_.dragChanged(sampleOf(x, y, tx, ty, vx, vy, time))) component_->bringToFront();
}

void DraggableController::dragEnded(double x, double y, double tx, double ty, double vx, double vy, double time,
                                    double areaWidth, double areaHeight) {
  if (!enabled()) return;
  const auto end = logic_.dragEnded(sampleOf(x, y, tx, ty, vx, vy, time), placement(), areaWidth, areaHeight,
                                    settings::dragFactor.get());
  // The dropped position is stored before the offset returns to 0; the other way round the
  // component would briefly be back where the drag began.
  apply(end.dropped);
  setOffset(0, 0);
  if (end.thrown != end.dropped) {
    // Announced before the thrown placement is applied, so the view already knows of the glide
    // when the position changes.
    throwing_ = true;
    emit throwingChanged();
    apply(end.thrown);
    QPointer<DraggableController> self(this);
    QTimer::singleShot(kThrowMilliseconds, this, [self] {
      if (!self) return;
      self->throwing_ = false;
      emit self->throwingChanged();
    });
  }
  gestureFinished();
}

void DraggableController::pinchChanged(double scale, double degrees) {
  if (!enabled()) return;
  stopTouchTimeout();
  component_->bringToFront();
  DragPlacement p = placement();
  // Once set, the flag stays until pinchEnded(), so a pinch that returns close to scale 1 still
  // updates the zoom instead of sticking at its last value.
  scaling_ = scaling_ || std::abs(scale - 1) >= DraggableLogic::kPinchMinimumScaleChange;
  twisting_ = twisting_ || std::abs(degrees * kRadiansPerDegree) >= DraggableLogic::kTwistMinimumAngle;
  if (scaling_) p.zoom = logic_.pinchChanged(scale, p);
  if (twisting_) p.rotation = logic_.twistChanged(degrees * kRadiansPerDegree);
  apply(p);
}

void DraggableController::pinchEnded(double scale, double degrees) {
  if (!enabled()) return;
  DragPlacement p = placement();
  if (scaling_) p.zoom = logic_.pinchEnded(scale, p);
  if (twisting_) p.rotation = logic_.twistEnded(degrees * kRadiansPerDegree);
  scaling_ = twisting_ = false;
  apply(p);
  gestureFinished();
}

void DraggableController::tapped() {
  if (!enabled()) return;
  component_->bringToFront();
  const auto& data = component_->element().data;
  if (!data || !data->controls) return;
  if (component_->paused()) {
    component_->resume();
  } else {
    component_->pause(true);
  }
}

void DraggableController::doubleTapped() {
  if (!enabled()) return;
  gestureFinished();
  // Starts as the current placement, so only position and size come from the content; zoom,
  // rotation, z and mirroring stay as they are now.
  DragPlacement configured = placement();
  if (const auto& params = component_->element().params) {
    configured.x = static_cast<float>(params->position.x);
    configured.y = static_cast<float>(params->position.y);
    configured.width = static_cast<float>(params->position.width);
    configured.height = static_cast<float>(params->position.height);
  }
  apply(logic_.doubleTapped(placement(), configured));
  component_->bringToFront();
}

}  // namespace oblanto
