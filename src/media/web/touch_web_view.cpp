/*
 * Turns one pointer into either mouse events or wheel scrolling for the page's view. A press
 * reaches the page at once; then the page is asked about the touched element, and while waiting_
 * is set, drags and releases collect in queue_. The answer, the time-out or the next press leads
 * to release(), which replays them through handleDrag() and handleUp(). shouldScroll_ picks the
 * road of a drag, and needMouseUp_ tells whether the page still gets the release.
 */
#include "media/web/touch_web_view.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QQuickWindow>
#include <QStyleHints>
#include <QWheelEvent>

#include <cmath>

#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "playback/play_control.h"

namespace oblanto {
namespace {

// Takes the real mouse over the page, above the page and below a pop-up, and hands it to its
// page view. Hover and wheel events pass through to the page. Its cursor, the player's arrow,
// is the one shown over the page, whatever cursor the page sets.
class TouchLayer final : public QQuickItem {
 public:
  explicit TouchLayer(TouchWebView* owner) : QQuickItem(owner), owner_(owner) {
    // Other buttons are not accepted here and pass on to the items beneath.
    setAcceptedMouseButtons(Qt::LeftButton);
    setCursor(Qt::ArrowCursor);
    setZ(1);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override { owner_->mouseDown(event->scenePosition()); }
  void mouseMoveEvent(QMouseEvent* event) override { owner_->mouseDragged(event->scenePosition()); }
  void mouseReleaseEvent(QMouseEvent* event) override { owner_->mouseUp(event->scenePosition()); }
  void wheelEvent(QWheelEvent* event) override {
    LOG_DEBUG("Sending scroll wheel...");
    event->ignore();  // the page below scrolls
  }

 private:
  TouchWebView* owner_;
};

// Searches depth first for the item that accepts the left button under the point. Children are
// tried from the last, as a later sibling is drawn over an earlier one of the same z; an item is
// its own answer only when none of its children is.
QQuickItem* deepestTaker(QQuickItem* item, QPointF scenePos) {
  const auto children = item->childItems();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    QQuickItem* child = *it;
    if (!child->isVisible() || !child->contains(child->mapFromScene(scenePos))) continue;
    if (QQuickItem* found = deepestTaker(child, scenePos)) return found;
  }
  return item->acceptedMouseButtons() & Qt::LeftButton ? item : nullptr;
}

}  // namespace

TouchWebView::TouchWebView(QQuickItem* parent)
    : MultiWebView(parent), layer_(new TouchLayer(this)), forceClick_(settings::boolForKey(settings::kForceClickKey)) {
  answerTimer_.setSingleShot(true);
  answerTimer_.setInterval(kMovableAnswerMs);
  connect(&answerTimer_, &QTimer::timeout, this, [this] {
    LOG_WARNING("page gave no answer to the movable check within {} ms, keeping the drag mode", kMovableAnswerMs);
    release();
  });
}

TouchWebView::~TouchWebView() = default;

void TouchWebView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  MultiWebView::geometryChange(newGeometry, oldGeometry);
  // The layer has no anchors, so this is where it is kept as large as the page.
  layer_->setSize(newGeometry.size());
}

void TouchWebView::mouseDown(QPointF scenePos) {
  if (control_) control_->startTouchTimeoutTimer();
  // A touch-down while the previous one still waits: that one's drags and release go first.
  if (waiting_) release();
  // Sent before the page is asked, in both modes, so a plain tap needs no answer to begin. Whether
  // the matching release follows is settled in handleUp().
  deliverMouse(QEvent::MouseButtonPress, scenePos, Qt::LeftButton, Qt::LeftButton);
  LOG_DEBUG("Mouse Down at: ({:5.2f}/{:5.2f})", scenePos.x(), scenePos.y());
  // With forced clicks the page is not asked: drags go to it as mouse drags and nothing waits.
  if (forceClick_) {
    shouldScroll_ = false;
    return;
  }
  // The point from which the first drag measures its distance.
  lastEvent_ = scenePos;
  if (!view()) return;
  // The page is asked in its view's own coordinates, which differ from the scene's when it is
  // moved or scaled.
  const QPointF page = view()->mapFromScene(scenePos);
  waiting_ = true;
  // A new number for each question, so that an answer to an earlier touch can be told from this
  // one's.
  const int token = ++answerToken_;
  answerTimer_.start();
  evaluate(QString::asprintf("window.tarvish.movablestatus(%f, %f)", page.x(), page.y()),
           [this, token](const QVariant& answer) { movableAnswered(token, answer); });
  LOG_DEBUG("Locking Drag lock, waiting for result");
}

void TouchWebView::movableAnswered(int token, const QVariant& answer) {
  // A late answer after the time-out, or one of an earlier touch, changes nothing.
  if (token != answerToken_ || !waiting_) return;
  if (answer.typeId() == QMetaType::Bool) {
    LOG_DEBUG("Got Result from JS, we are scrollable: {}", shouldScroll_);
    // An element the page moves itself must not scroll the page, hence the negation. An answer
    // that is no Boolean leaves the mode of the previous touch.
    shouldScroll_ = !answer.toBool();
  } else {
    LOG_WARNING("JS-Error occured: {}",
                answer.isValid() ? answer.toString().toStdString() : std::string("no Boolean answer"));
  }
  release();
}

void TouchWebView::release() {
  // Cleared first, because the loop below runs only while nothing waits.
  waiting_ = false;
  answerTimer_.stop();
  while (!queue_.empty() && !waiting_) {
    // Copied and removed before it is handled, so an entry is not replayed twice if delivering it
    // leads back here. A new wait begun meanwhile stops the loop and leaves the rest queued.
    const Queued next = queue_.front();
    queue_.pop_front();
    if (next.up) {
      handleUp(next.scenePos);
    } else {
      handleDrag(next.scenePos);
    }
  }
}

void TouchWebView::mouseDragged(QPointF scenePos) {
  if (waiting_) {
    queue_.push_back({false, scenePos});
    return;
  }
  handleDrag(scenePos);
}

void TouchWebView::mouseUp(QPointF scenePos) {
  if (waiting_) {
    queue_.push_back({true, scenePos});
    return;
  }
  handleUp(scenePos);
}

void TouchWebView::mouseMoved(QPointF scenePos) {
  // Goes straight to the page even during a wait, since hovering depends on neither mode.
  deliverMouse(QEvent::MouseMove, scenePos, Qt::NoButton, Qt::NoButton);
}

void TouchWebView::handleDrag(QPointF scenePos) {
  if (!shouldScroll_) {
    LOG_DEBUG("Sending mouse dragged...");
    // A move names no button of its own; the held left button in the last argument is what makes
    // it a drag.
    deliverMouse(QEvent::MouseMove, scenePos, Qt::NoButton, Qt::LeftButton);
    return;
  }
  if (!lastEvent_) {
    LOG_DEBUG("no down event, ignoring drag");
    return;
  }
  const double dx = scenePos.x() - lastEvent_->x();
  const double dy = scenePos.y() - lastEvent_->y();
  // From (100, 100) a drag to (103, 104) is ignored and the old point kept, so small steps add up;
  // at (100, 106) the distance of 6 scrolls and that point becomes the new start.
  if (std::abs(dx) > kScrollThreshold || std::abs(dy) > kScrollThreshold) {
    lastEvent_ = scenePos;
    convertDragToScroll(scenePos, dx, dy);
  } else {
    LOG_DEBUG("not scrolled enough, ignoring event");
  }
}

void TouchWebView::handleUp(QPointF scenePos) {
  // Drags that come after this without a new press no longer scroll.
  lastEvent_.reset();
  LOG_DEBUG("Mouse Up at: ({:5.2f}/{:5.2f})", scenePos.x(), scenePos.y());
  if (needMouseUp_) {
    deliverMouse(QEvent::MouseButtonRelease, scenePos, Qt::LeftButton, Qt::NoButton);
  } else {
    LOG_DEBUG("do not need mouse up, not sending it");
  }
  // Set again for the next touch, whatever this one did.
  needMouseUp_ = true;
}

void TouchWebView::convertDragToScroll(QPointF scenePos, double dx, double dy) {
  // From the first scroll on, the touch is no tap: the page gets no release, which it could take
  // for a click. This holds even if no wheel event can be sent below.
  needMouseUp_ = false;
  QQuickItem* target = inputTarget(scenePos);
  if (!target || !target->window() || !view()) return;
  // Page units per scene unit: more than 1 when the page is shown scaled down.
  const QPointF origin = view()->mapToScene(QPointF(0, 0));
  // Measured as the distance between two mapped corners, which is right for a turned page too.
  const double sceneWidth = QLineF(origin, view()->mapToScene(QPointF(view()->width(), 0))).length();
  const double sceneHeight = QLineF(origin, view()->mapToScene(QPointF(0, view()->height()))).length();
  const double scaleX = sceneWidth > 0 ? view()->width() / sceneWidth : 1;
  const double scaleY = sceneHeight > 0 ? view()->height() / sceneHeight : 1;
  LOG_DEBUG("scaling: {}/{} deltas {}/{}", scaleX, scaleY, dx, dy);
  // A page 1000 units wide shown 500 wide has a factor of 2, so a drag of -10 becomes -20 pixels
  // and the content keeps up with the finger.
  const QPoint pixels(qRound(dx * scaleX), qRound(dy * scaleY));
  // The engine scrolls by the wheel's angle (lines of 20 pixels per 120 units), not by its pixel
  // delta: the angle is chosen so that both say the same distance.
  const int lines = std::max(1, QGuiApplication::styleHints()->wheelScrollLines());
  // With 3 lines a step of 120 units means 60 pixels, so -20 pixels become an angle of -40. The
  // minimum of 1 line keeps the divisor above zero.
  const QPoint angle(qRound(pixels.x() * 120.0 / (lines * 20.0)), qRound(pixels.y() * 120.0 / (lines * 20.0)));
  LOG_DEBUG("converting drag to scroll: {}/{}", pixels.x(), pixels.y());
  QWheelEvent wheel(target->mapFromScene(scenePos), target->window()->mapToGlobal(scenePos), pixels, angle,
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false, Qt::MouseEventSynthesizedByApplication);
  QCoreApplication::sendEvent(target, &wheel);
}

// Gives null only without a view; otherwise the deepest item under the point, then a direct child
// that takes the left button, then the view itself.
QQuickItem* TouchWebView::inputTarget(QPointF scenePos) const {
  if (!view()) return nullptr;
  if (QQuickItem* taker = deepestTaker(view(), scenePos)) return taker;
  // Off the page (a drag that left it): the engine's input item all the same.
  for (QQuickItem* child : view()->childItems())
    if (child->acceptedMouseButtons() & Qt::LeftButton) return child;
  return view();
}

// Sends the event directly to the target, past the window's own search for an item, which would
// find the layer above the page and come back here. Without a window there is no global position,
// and the event is dropped.
void TouchWebView::deliverMouse(QEvent::Type type, QPointF scenePos, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QQuickItem* target = inputTarget(scenePos);
  if (!target || !target->window()) return;
  QMouseEvent event(type, target->mapFromScene(scenePos), scenePos, target->window()->mapToGlobal(scenePos), button,
                    buttons, Qt::NoModifier, QPointingDevice::primaryPointingDevice());
  QCoreApplication::sendEvent(target, &event);
}

}  // namespace oblanto
