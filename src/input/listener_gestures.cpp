/*
 * Connects a view's gestures to the actions of its element's listeners. Setting a component or a
 * slide copies the listeners and the play controller; visibility changes and recognised gestures
 * then pick one listener item and pass it to run, which hands it to the action runner held by the
 * component services.
 */
#include "input/listener_gestures.h"

#include "components/component_services.h"
#include "input/model/swipe_direction.h"
#include "playback/model/group_play_node.h"
#include "playback/play_control.h"

namespace oblanto {

ListenerGestures::ListenerGestures(QObject* parent) : QObject(parent) {}

ListenerGestures::~ListenerGestures() {
  // A view destroyed while shown still gets its stop actions, since setShown(false) never came.
  if (shown_ && listeners_) run(listeners_->stop);
}

void ListenerGestures::setComponent(ComponentViewModel* component) {
  if (component_ == component) return;
  component_ = component;
  adopt(component ? component->element().eventlisteners() : std::nullopt, component ? &component->control() : nullptr);
}

void ListenerGestures::setSlide(SlideViewModel* slide) {
  if (slide_ == slide) return;
  slide_ = slide;
  // Only a group node carries listeners here; another kind of slide leaves the view without any.
  const auto* node = slide ? dynamic_cast<const GroupPlayNode*>(slide->slide()) : nullptr;
  adopt(node ? node->group().eventlisteners : std::nullopt, slide ? &slide->control() : nullptr);
}

void ListenerGestures::adopt(const std::optional<EventListeners>& listeners, PlayControl* control) {
  listeners_ = listeners;
  control_ = control;
  emit listenersChanged();
}

void ListenerGestures::setShown(bool shown) {
  if (shown_ == shown) return;
  // Set before the actions run, so a nested call with the same value returns at once.
  shown_ = shown;
  if (listeners_) run(shown ? listeners_->start : listeners_->stop);
  emit shownChanged();
}

void ListenerGestures::touched() {
  if (listeners_) run(listeners_->touch);
}

void ListenerGestures::doubleTouched() {
  if (listeners_) run(listeners_->doubleTouch);
}

void ListenerGestures::longPressed() {
  if (listeners_) run(listeners_->longPress);
}

void ListenerGestures::swipeEnded(double startX, double startY, double endX, double endY) {
  if (!listeners_ || !listeners_->swipe) return;
  const SwipeListenerItem& swipe = *listeners_->swipe;
  switch (swipeDirection(startX, startY, endX, endY)) {
    case SwipeDirection::left: return run(swipe.left);
    case SwipeDirection::right: return run(swipe.right);
    case SwipeDirection::up: return run(swipe.up);
    case SwipeDirection::down: return run(swipe.down);
  }
}

// The copied items can outlive their element, so both the controller and a component or slide must
// still exist. A null item means that no listener is configured for this gesture, and nothing
// happens.
void ListenerGestures::run(const std::shared_ptr<EventListenerItem>& item) {
  // Nothing runs once the element's model is gone (the player is closing).
  if (!item || !control_ || (!component_ && !slide_)) return;
  auto& services = ComponentServices::of(*control_);
  if (services.runTouchActions) services.runTouchActions(*item, *control_);
}

}  // namespace oblanto
