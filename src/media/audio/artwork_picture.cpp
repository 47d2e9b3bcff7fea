/*
 * Scales the image to the item while keeping its proportions, centres it and clips it to the
 * item's bounds. The setters ignore unchanged values; otherwise they store, notify and request a
 * repaint, which later reaches the paint method.
 */
#include "media/audio/artwork_picture.h"

#include <QPainter>

namespace oblanto {

ArtworkPicture::ArtworkPicture(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void ArtworkPicture::setImage(const QImage& image) {
  if (image == image_) return;
  image_ = image;
  emit imageChanged();
  update();
}

void ArtworkPicture::setCrop(bool crop) {
  if (crop == crop_) return;
  crop_ = crop;
  emit cropChanged();
  update();
}

double ArtworkPicture::aspect() const {
  return image_.isNull() || image_.height() == 0 ? 1.0 : static_cast<double>(image_.width()) / image_.height();
}

void ArtworkPicture::paint(QPainter* painter) {
  if (image_.isNull() || width() <= 0 || height() <= 0) return;
  const QSizeF box(width(), height());
  QSizeF size = QSizeF(image_.size()).scaled(box, crop_ ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
  // A 200x100 image in a 100x100 item becomes 100x50 at y = 25 when fitted; cropped it stays
  // 200x100 at x = -50, and the clip cuts both sides.
  const QRectF target((box.width() - size.width()) / 2, (box.height() - size.height()) / 2, size.width(),
                      size.height());
  painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter->setClipRect(QRectF(QPointF(0, 0), box));
  painter->drawImage(target, image_);
}

}  // namespace oblanto
