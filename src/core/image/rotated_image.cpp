/*
 * Draws a picture, turned about its centre, onto a new transparent canvas just large enough to
 * hold it.
 */
#include "core/image/rotated_image.h"

#include <QPainter>
#include <QTransform>

#include <cmath>
#include <numbers>

namespace oblanto {

QImage rotatedImage(const QImage& image, double degrees) {
  // The null result is also the answer for an angle that is not finite; callers have to check for
  // it.
  if (image.isNull() || !std::isfinite(degrees)) return {};
  const double w = image.width();
  const double h = image.height();
  const double r = degrees * std::numbers::pi / 180.0;
  const double s = std::abs(std::sin(r));
  const double c = std::abs(std::cos(r));
  // The bounding box of the turned rectangle: 400 × 200 at 90 degrees has s = 1 and c near 0, so
  // 200 × 400.
  const double bigW = h * s + w * c;
  const double bigH = w * s + h * c;

  QImage result(QSize(static_cast<int>(std::lround(bigW)), static_cast<int>(std::lround(bigH))),
                QImage::Format_ARGB32_Premultiplied);
  result.fill(Qt::transparent);
  QPainter painter(&result);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  // Qt's y axis points down, so a counter-clockwise turn on screen is a negative angle here.
  QTransform transform;
  transform.translate(bigW / 2, bigH / 2);
  transform.rotate(-degrees);
  transform.translate(-bigW / 2, -bigH / 2);
  painter.setTransform(transform);
  painter.drawImage(QRectF((bigW - w) / 2, (bigH - h) / 2, w, h), image);
  painter.end();
  return result;
}

}  // namespace oblanto
