#pragma once

#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include "widgets/qr/qr_code_view_model.h"

namespace oblanto {

// Draws the model's QR code at the item's size in device pixels, so the modules keep sharp edges.
class QRCodeImage : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(oblanto::QRCodeViewModel* model READ model WRITE setModel NOTIFY modelChanged)
  // True while a code is drawn: false for a text that cannot be encoded.
  Q_PROPERTY(bool hasCode READ hasCode NOTIFY hasCodeChanged)

 public:
  explicit QRCodeImage(QQuickItem* parent = nullptr);

  QRCodeViewModel* model() const { return model_; }
  void setModel(QRCodeViewModel* model);
  bool hasCode() const { return hasCode_; }
  void paint(QPainter* painter) override;

 signals:
  void modelChanged();
  void hasCodeChanged();

 private:
  QPointer<QRCodeViewModel> model_;
  QMetaObject::Connection textConnection_;
  bool hasCode_ = false;
};

}  // namespace oblanto
