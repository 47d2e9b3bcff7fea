/*
 * Fetches the code from the model as an image in device pixels and draws it over the item's
 * logical size. A change of the model or its text asks for a repaint, and the paint itself finds
 * out whether there is a code.
 */
#include "widgets/qr/qr_code_image.h"

#include <QPainter>
#include <QQuickWindow>

#include <cmath>

namespace oblanto {

QRCodeImage::QRCodeImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(false);
  setSmooth(false);
}

void QRCodeImage::setModel(QRCodeViewModel* model) {
  if (model_ == model) return;
  // Otherwise the former model's text changes would go on repainting this item.
  disconnect(textConnection_);
  model_ = model;
  if (model_) textConnection_ = connect(model_, &QRCodeViewModel::textChanged, this, [this] { update(); });
  emit modelChanged();
  update();
}

void QRCodeImage::paint(QPainter* painter) {
  bool drawn = false;
  if (model_) {
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // At a ratio of 1.5, an item 150 wide asks for 225 pixels.
    const QSize pixels(static_cast<int>(std::lround(width() * dpr)), static_cast<int>(std::lround(height() * dpr)));
    const QImage code = model_->generateQRCode(pixels);
    if (!code.isNull()) {
      painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
      painter->drawImage(QRectF(0, 0, width(), height()), code);
      drawn = true;
    }
  }
  if (drawn != hasCode_) {
    hasCode_ = drawn;
    emit hasCodeChanged();
  }
}

}  // namespace oblanto
