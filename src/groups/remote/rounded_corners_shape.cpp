/*
 * Paints a rectangle with four independent corner radii in one colour. A setter that really
 * changes a value emits shapeChanged, whose connection in the constructor schedules a repaint.
 * paint then builds the outline anew from the item's current size, so no path is cached and a
 * resize needs no extra state.
 */
#include "groups/remote/rounded_corners_shape.h"

#include <QPainter>

#include "groups/drawing/model/remote_tiles.h"

namespace oblanto {

RoundedCornersShape::RoundedCornersShape(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  connect(this, &RoundedCornersShape::shapeChanged, this, [this] { update(); });
}

QPainterPath RoundedCornersShape::path(double w, double h, double tl, double tr, double bl, double br) {
  tl = cornerRadius(tl, w, h);
  tr = cornerRadius(tr, w, h);
  bl = cornerRadius(bl, w, h);
  br = cornerRadius(br, w, h);
  // From the top edge's middle, clockwise on the screen; each corner an arc about its centre.
  QPainterPath out;
  out.moveTo(w / 2, 0);
  out.lineTo(w - tr, 0);
  // Qt counts angles counter-clockwise from three o'clock. With w = 100 and tr = 10 the arc's box
  // is 20 wide from x = 80, and the arc runs from 90° (top) to 0° (right).
  out.arcTo(w - 2 * tr, 0, 2 * tr, 2 * tr, 90, -90);
  out.lineTo(w, h - br);
  out.arcTo(w - 2 * br, h - 2 * br, 2 * br, 2 * br, 0, -90);
  out.lineTo(bl, h);
  out.arcTo(0, h - 2 * bl, 2 * bl, 2 * bl, 270, -90);
  out.lineTo(0, tl);
  out.arcTo(0, 0, 2 * tl, 2 * tl, 180, -90);
  return out;
}

void RoundedCornersShape::set(double& field, double r) {
  if (field == r) return;
  field = r;
  emit shapeChanged();
}

void RoundedCornersShape::setColor(const QColor& color) {
  if (color_ == color) return;
  color_ = color;
  emit shapeChanged();
}

void RoundedCornersShape::paint(QPainter* painter) {
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->fillPath(path(width(), height(), tl_, tr_, bl_, br_), color_);
}

}  // namespace oblanto
