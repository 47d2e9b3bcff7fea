#pragma once

#include <QPointF>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <deque>
#include <optional>

#include "media/web/multi_web_view.h"

namespace oblanto {

class PlayControl;

// The page of every web component and pop-up on touch screens. At each touch-down it asks the
// page (window.tarvish.movablestatus) whether the touched element is one the page moves itself:
// then drags go to the page as mouse drags, otherwise they scroll the page under the finger.
// Drags and releases that come before the answer wait in order on the main thread, at most
// kMovableAnswerMs, after which the previous mode applies. The events are Qt events delivered to
// the page inside the player's window; nothing is sent to the system.
class TouchWebView : public oblanto::MultiWebView {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit TouchWebView(QQuickItem* parent = nullptr);
  ~TouchWebView() override;

  static constexpr int kMovableAnswerMs = 500;
  // Drags of this many scene units or less on both axes do not scroll.
  static constexpr double kScrollThreshold = 5.0;

  // Restarts the player's touch time-out on every touch; none in a bare page.
  void setControl(PlayControl* control) { control_ = control; }

  // A pointer in the window's scene coordinates (y downward), pressed, moved and released as the
  // mouse does. The real mouse over the page takes the same road.
  void mouseDown(QPointF scenePos);
  void mouseDragged(QPointF scenePos);
  void mouseUp(QPointF scenePos);
  // A move without a pressed button.
  void mouseMoved(QPointF scenePos);

  bool shouldScroll() const { return shouldScroll_; }
  bool waitingForPage() const { return waiting_; }

 protected:
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  struct Queued {
    bool up = false;
    QPointF scenePos;
  };

  void handleDrag(QPointF scenePos);
  void handleUp(QPointF scenePos);
  void movableAnswered(int token, const QVariant& answer);
  void release();
  void convertDragToScroll(QPointF scenePos, double dx, double dy);
  // The item of the engine that takes the page's input under a point.
  QQuickItem* inputTarget(QPointF scenePos) const;
  void deliverMouse(QEvent::Type type, QPointF scenePos, Qt::MouseButton button, Qt::MouseButtons buttons);

  QQuickItem* layer_;
  PlayControl* control_ = nullptr;
  std::optional<QPointF> lastEvent_;
  bool shouldScroll_ = false;
  bool forceClick_ = false;
  bool needMouseUp_ = true;
  bool waiting_ = false;
  int answerToken_ = 0;
  std::deque<Queued> queue_;
  QTimer answerTimer_;
};

}  // namespace oblanto
