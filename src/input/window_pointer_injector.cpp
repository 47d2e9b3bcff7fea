/*
 * Translates touch pointer events into left-button mouse events for one window. pressed_ carries
 * the button state from one call to the next, so moves between press and release count as drags.
 */
#include "input/window_pointer_injector.h"

#include <QCoreApplication>
#include <QMouseEvent>

namespace oblanto {

void WindowPointerInjector::post(PointerEventType type, ScreenPoint at) {
  if (!window_) return;
  const QPointF local(at.x, at.y);
  const QPointF global = window_->mapToGlobal(local);
  QEvent::Type kind = QEvent::MouseMove;
  Qt::MouseButton button = Qt::NoButton;
  switch (type) {
    case PointerEventType::leftDown:
      kind = QEvent::MouseButtonPress;
      button = Qt::LeftButton;
      pressed_ = true;
      break;
    case PointerEventType::leftUp:
      kind = QEvent::MouseButtonRelease;
      button = Qt::LeftButton;
      pressed_ = false;
      break;
    case PointerEventType::moved:
    case PointerEventType::leftDragged: break;
  }
  // Read after the switch, as Qt expects: a press already includes its button, a release no longer
  // does.
  const Qt::MouseButtons buttons = pressed_ ? Qt::LeftButton : Qt::NoButton;
  QMouseEvent event(kind, local, local, global, button, buttons, Qt::NoModifier);
  // Delivered before the call returns, so the event can live on the stack.
  QCoreApplication::sendEvent(window_, &event);
}

}  // namespace oblanto
