/*
 * Draws the model's drawing by building one path for its mode and stroking it with one pen at the
 * end of paint. The arrow's head and the pointer's glow are filled directly before that stroke, so
 * the stroke lies on top of them. Mode, colour, width and points are asked of the model on each
 * paint, and nothing is kept between paints.
 */
#include "widgets/line/line_drawing_canvas.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace oblanto {
namespace {

QPolygonF polygon(const std::vector<DrawingPoint>& points) {
  QPolygonF out;
  for (const auto& p : points) out << QPointF(p.x, p.y);
  return out;
}

}  // namespace

LineDrawingCanvas::LineDrawingCanvas(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void LineDrawingCanvas::setModel(LineViewModel* model) {
  if (model_ == model) return;
  model_ = model;
  emit modelChanged();
  update();
}

void LineDrawingCanvas::paint(QPainter* painter) {
  // The guarded pointer becomes null when the model is destroyed, so a paint can come without one.
  if (!model_) return;
  const double W = width(), H = height();
  const double lw = model_->getWidth(W);
  // A stroke lies half on each side of its path, so shapes are inset to stay inside the item. With
  // a width of 100 and a stroke of 10, the rectangle's path runs from 5 to 95 and its ink from 0
  // to 100.
  const double w = W - lw, h = H - lw;
  const auto mode = model_->getMode();
  if (!mode) return;
  const QColor colour = model_->getColor();
  painter->setRenderHint(QPainter::Antialiasing, true);
  QPen pen(colour, lw);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  QPainterPath path;
  switch (*mode) {
    case LineMode::draw:
      // Without points the path stays empty and the final stroke draws nothing.
      if (auto points = model_->getPoints(QSizeF(W, H)); points && !points->empty()) {
        path.moveTo(points->front());
        for (std::size_t i = 1; i < points->size(); ++i) path.lineTo((*points)[i]);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
      }
      break;
    case LineMode::arrow: {
      const auto [shaft, head] = arrowPoints(w, h, lw);
      path.addPolygon(polygon(shaft));
      QPainterPath tip;
      tip.addPolygon(polygon(head));
      tip.closeSubpath();
      tip.setFillRule(Qt::WindingFill);
      painter->fillPath(tip, colour);
      break;
    }
    case LineMode::line:
      path.moveTo(lw / 2, lw / 2);
      path.lineTo(w, h);
      break;
    case LineMode::rectangle: path.addRect(lw / 2, lw / 2, w, h); break;
    case LineMode::triangle:
      path.addPolygon(QPolygonF({QPointF(w / 2, lw), QPointF(w, h), QPointF(lw, h)}));
      path.closeSubpath();
      break;
    case LineMode::circle: path.addEllipse(lw / 2, lw / 2, w, h); break;
    case LineMode::pointer:
      if (auto points = model_->getPoints(QSizeF(W, H)); points && !points->empty()) {
        const QPointF centre = points->front();
        // The glow: the colour fading out over a quarter of the line width around the dot.
        const double glow = lw / 2 + lw * 0.25;
        QRadialGradient halo(centre, glow);
        QColor faded = colour;
        faded.setAlpha(0);
        halo.setColorAt(0, colour);
        // The colour stays full up to the dot's edge and fades only beyond it. A stroke of 8 gives
        // a glow radius of 4 + 2 = 6 and puts this stop at 4 / 6, about 0.67.
        halo.setColorAt(lw / 2 / glow, colour);
        halo.setColorAt(1, faded);
        painter->setPen(Qt::NoPen);
        painter->setBrush(halo);
        painter->drawEllipse(centre, glow, glow);
        painter->setBrush(Qt::NoBrush);
        // The dot is the pen itself: an ellipse of almost no size, stroked at the line width,
        // gives a disc about that wide.
        path.addEllipse(centre, 0.01, 0.01);
        pen.setCapStyle(Qt::RoundCap);
      }
      break;
  }
  painter->strokePath(path, pen);
}

}  // namespace oblanto
