#pragma once

#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include "widgets/line/line_view_model.h"

namespace oblanto {

// Paints a handed-over drawing by its mode over the item's size: a free-hand stroke, an arrow, a
// line, a rectangle, a triangle, a circle or a glowing pointer dot.
class LineDrawingCanvas : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(oblanto::LineViewModel* model READ model WRITE setModel NOTIFY modelChanged)

 public:
  explicit LineDrawingCanvas(QQuickItem* parent = nullptr);

  LineViewModel* model() const { return model_; }
  void setModel(LineViewModel* model);
  void paint(QPainter* painter) override;

 signals:
  void modelChanged();

 private:
  QPointer<LineViewModel> model_;
};

}  // namespace oblanto
