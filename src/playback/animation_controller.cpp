/*
 * Turns calls into the change signals that views follow: a flip is announced every time, a timing
 * value only when it differs.
 */
#include "playback/animation_controller.h"

namespace oblanto {

AnimationController::AnimationController(double duration, QObject* parent) : QObject(parent), duration_(duration) {}

void AnimationController::toggleRefresh(bool animated) {
  // Stored before the signal they share, so a handler reads the mode that belongs to this flip.
  animated_ = animated;
  refresh_ = !refresh_;
  emit refreshChanged();
}

void AnimationController::setDuration(double seconds) {
  if (duration_ == seconds) return;
  duration_ = seconds;
  emit timingChanged();
}

void AnimationController::setNextPosition(double step) {
  if (nextPosition_ == step) return;
  nextPosition_ = step;
  emit timingChanged();
}

BaseMainAnimationController::BaseMainAnimationController(QObject* parent) : QObject(parent) {}

}  // namespace oblanto
