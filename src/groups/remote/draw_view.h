#pragma once

#include <QMetaObject>
#include <QPointF>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include "groups/remote/drawing_remote.h"

namespace oblanto {

// The remote's drawing surface: a drag turns into the line being drawn, painted here while the
// finger moves and handed to the peer. A free-hand stroke grows, the pointer keeps its latest
// position, a shape is re-sent as it is. Unfinished versions go out at most once a displayed
// frame with the latest points; the finished line and the pointer's stop always go out. A tap
// switches drawing off.
// Not final: QML makes its own subclass of a creatable type.
class DrawView : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(oblanto::DrawingRemote* remote READ remote WRITE setRemote NOTIFY remoteChanged)

 public:
  // How far a press must move before it draws, in the view's points.
  static constexpr double kMinimumDistance = 25;

  explicit DrawView(QQuickItem* parent = nullptr);

  DrawingRemote* remote() const { return remote_; }
  void setRemote(DrawingRemote* remote);
  void paint(QPainter* painter) override;

 signals:
  void remoteChanged();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseUngrabEvent() override;
  void touchEvent(QTouchEvent* event) override;

 private:
  void press(QPointF at);
  void move(QPointF at);
  void release(QPointF at);
  void followWindow(QQuickWindow* window);
  // Once a frame: the latest unfinished version, when the stroke changed since the last one.
  void sendUnfinished();

  QPointer<DrawingRemote> remote_;
  QMetaObject::Connection frameConnection_;
  QMetaObject::Connection strokeConnection_;
  std::optional<QPointF> pressedAt_;
  bool dragging_ = false;
};

}  // namespace oblanto
