/*
 * Turns mouse and touch input into strokes of the remote and paints the current one. Both kinds of
 * input go through press, move and release. The stroke itself lives in the remote; the view keeps
 * only where the press began and whether it has become a drag. Moves change the stroke at once,
 * but sending waits for the window's next frame, while release sends the finished line directly.
 */
#include "groups/remote/draw_view.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <cmath>

namespace oblanto {

DrawView::DrawView(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAcceptedMouseButtons(Qt::LeftButton);
  setAcceptTouchEvents(true);
  setAntialiasing(true);
  connect(this, &QQuickItem::windowChanged, this, &DrawView::followWindow);
  // windowChanged reports later changes only, so a window the item already has through its parent
  // is picked up here.
  followWindow(window());
}

void DrawView::followWindow(QQuickWindow* window) {
  // Without this, a window the item has left would go on triggering sends with its frames.
  disconnect(frameConnection_);
  // afterAnimating comes on the GUI thread once per frame, before the frame is synchronised.
  if (window) frameConnection_ = connect(window, &QQuickWindow::afterAnimating, this, &DrawView::sendUnfinished);
}

void DrawView::setRemote(DrawingRemote* remote) {
  if (remote == remote_) return;
  disconnect(strokeConnection_);
  remote_ = remote;
  if (remote_) strokeConnection_ = connect(remote_, &DrawingRemote::strokeChanged, this, [this] { update(); });
  update();
  emit remoteChanged();
}

void DrawView::sendUnfinished() {
  if (!remote_) return;
  // Several moves between two frames lead to one send. The view's size goes along because the
  // points are in its coordinates; false marks the line as unfinished.
  if (auto line = remote_->stroke().takeUnfinished()) remote_->hub().flingoLine(*line, width(), height(), false);
}

// Starts no stroke yet, so that a tap leaves none behind.
void DrawView::press(QPointF at) {
  pressedAt_ = at;
  dragging_ = false;
}

void DrawView::move(QPointF at) {
  if (!pressedAt_ || !remote_) return;
  if (!dragging_) {
    const QPointF d = at - *pressedAt_;
    // A move of (15, 20) is exactly 25 long and starts the drag; (15, 19) is about 24.2 and does
    // not. The stroke begins at the point that passed the distance, not at the press.
    if (std::hypot(d.x(), d.y()) < kMinimumDistance) return;
    dragging_ = true;
  }
  remote_->stroke().change({at.x(), at.y()}, width());
  remote_->notifyStroke();
  // The stroke's version goes out with the frame this asks for.
  update();
}

void DrawView::release(QPointF at) {
  if (!pressedAt_ || !remote_) {
    pressedAt_.reset();
    return;
  }
  // The press state is cleared before the calls to the remote, so an ungrab that follows the
  // release finds no press and does not end the stroke again.
  const bool wasDragging = dragging_;
  pressedAt_.reset();
  dragging_ = false;
  if (!wasDragging) {
    remote_->setDrawingActivated(false);
    return;
  }
  const auto end = remote_->stroke().end({at.x(), at.y()}, width());
  if (end.finished) remote_->hub().flingoLine(*end.finished, width(), height(), true);
  if (end.stoppedPointer) remote_->hub().sendControl(*end.stoppedPointer, "stop", std::nullopt);
  remote_->notifyStroke();
}

void DrawView::mousePressEvent(QMouseEvent* event) {
  press(event->position());
  event->accept();
}

void DrawView::mouseMoveEvent(QMouseEvent* event) { move(event->position()); }

void DrawView::mouseReleaseEvent(QMouseEvent* event) { release(event->position()); }

void DrawView::mouseUngrabEvent() {
  // A grab taken away mid-stroke ends it where it was, so the peer is not left with a stroke
  // that never finishes.
  if (pressedAt_ && dragging_ && remote_) {
    const auto& points = remote_->stroke().line().points;
    // Copied out before release, which ends the stroke that owns the points.
    const QPointF last = points.empty() ? *pressedAt_ : QPointF(points.back().x, points.back().y);
    release(last);
  }
  // A press that never became a drag is dropped here without counting as a tap, so drawing stays
  // on.
  pressedAt_.reset();
  dragging_ = false;
}

void DrawView::touchEvent(QTouchEvent* event) {
  // One finger draws; further fingers are ignored.
  if (event->points().isEmpty()) return;
  const auto& point = event->points().first();
  switch (point.state()) {
    case QEventPoint::Pressed: press(point.position()); break;
    case QEventPoint::Updated: move(point.position()); break;
    case QEventPoint::Released: release(point.position()); break;
    // A finger that rests while another moves is stationary and changes nothing.
    default: break;
  }
  event->accept();
}

void DrawView::paint(QPainter* painter) {
  if (!remote_) return;
  const Line& line = remote_->stroke().line();
  // The line width is a fraction of the view's width: 0.01 in a view 800 wide gives 8.
  const double w = line.lineWidth * width();
  const QColor color(static_cast<int>(line.color.red), static_cast<int>(line.color.green),
                     static_cast<int>(line.color.blue), static_cast<int>(line.color.alpha));
  painter->setRenderHint(QPainter::Antialiasing);
  if (line.mode == LineMode::draw) {
    if (line.points.empty()) return;
    QPainterPath path(QPointF(line.points.front().x, line.points.front().y));
    for (std::size_t i = 1; i < line.points.size(); ++i) path.lineTo(line.points[i].x, line.points[i].y);
    painter->strokePath(path, QPen(color, w, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    return;
  }
  if (line.points.empty()) return;
  const QPointF at(line.points.front().x, line.points.front().y);
  // The glow: rings fading out to the line width around the dot.
  for (int i = 4; i >= 1; --i) {
    // The halo's fixed alpha replaces the line's own. With w = 8 the pens are 20, 16, 12 and 8
    // wide on a circle of radius 4, so the rings reach out to 14, 12, 10 and 8; they overlap, and
    // the glow is strongest near the centre.
    QColor halo = color;
    halo.setAlphaF(0.12);
    painter->setPen(QPen(halo, w * 0.5 + w * i * 0.5));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(at, w * 0.5, w * 0.5);
  }
  painter->setPen(QPen(color, w));
  // A pen of width w on radius w / 2 covers everything from the centre out to w, so the dot is
  // filled without a brush.
  painter->drawEllipse(at, w * 0.5, w * 0.5);
}

}  // namespace oblanto
