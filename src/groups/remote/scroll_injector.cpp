/*
 * Synthesizes wheel events from a drag. change sends the difference between the drag's whole-point
 * translation and the one kept in state_, then stores the new one. end has to come between two
 * drags, or the next one's first change would be measured against the last translation of the
 * previous one.
 */
#include "groups/remote/scroll_injector.h"

#include <QCoreApplication>
#include <QPointingDevice>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>

#include <cmath>

#include "base/logging/log.h"

namespace oblanto {

QPointF ScrollInjector::change(QQuickItem* item, double x, double y, double tx, double ty) {
  LOG_DEBUG("mouse dragged, Creating scroll event...");
  // The total is truncated, not the step, so fractions add up: translations 0.6, 1.2, 1.9, 2.1
  // give steps of 0, 1, 0, 1.
  const double scrollX = std::trunc(tx), scrollY = std::trunc(ty);
  const QPointF delta(scrollX - state_.x(), scrollY - state_.y());
  LOG_DEBUG("mouse dragged, scrollX: {:f}, scrollY: {:f}", scrollX, scrollY);
  LOG_VERBOSE("mouse dragged, corrected scrollX: {:f}, corrected scrollY: {:f}", delta.x(), delta.y());
  state_ = QPointF(scrollX, scrollY);
  // Only into the player's own window, at the pointer: never into the system's event stream.
  if (!item || !item->window() || delta.isNull()) return delta;
  QQuickWindow* window = item->window();
  const QPointF scenePos = item->mapToScene(QPointF(x, y));
  QWheelEvent wheel(scenePos, window->mapToGlobal(scenePos), delta.toPoint(), QPoint(), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false, Qt::MouseEventSynthesizedByApplication,
                    QPointingDevice::primaryPointingDevice());
  QCoreApplication::sendEvent(window, &wheel);
  return delta;
}

void ScrollInjector::end() { state_ = QPointF(); }

}  // namespace oblanto
