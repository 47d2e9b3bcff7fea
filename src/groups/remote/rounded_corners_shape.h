#pragma once

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace oblanto {

// A rectangle filled in a colour with a radius of its own at each corner, every radius limited to
// half the shorter side; a radius of 0 is a square corner. Serves as the mask of a rounded clip.
// Not final: QML makes its own subclass of a creatable type.
class RoundedCornersShape : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double tl MEMBER tl_ WRITE setTl NOTIFY shapeChanged)
  Q_PROPERTY(double tr MEMBER tr_ WRITE setTr NOTIFY shapeChanged)
  Q_PROPERTY(double bl MEMBER bl_ WRITE setBl NOTIFY shapeChanged)
  Q_PROPERTY(double br MEMBER br_ WRITE setBr NOTIFY shapeChanged)
  Q_PROPERTY(QColor color MEMBER color_ WRITE setColor NOTIFY shapeChanged)

 public:
  explicit RoundedCornersShape(QQuickItem* parent = nullptr);

  // The outline in a w × h rectangle from (0, 0).
  static QPainterPath path(double w, double h, double tl, double tr, double bl, double br);

  void setTl(double r) { set(tl_, r); }
  void setTr(double r) { set(tr_, r); }
  void setBl(double r) { set(bl_, r); }
  void setBr(double r) { set(br_, r); }
  void setColor(const QColor& color);
  void paint(QPainter* painter) override;

 signals:
  void shapeChanged();

 private:
  void set(double& field, double r);

  double tl_ = 0, tr_ = 0, bl_ = 0, br_ = 0;
  QColor color_ = Qt::white;
};

}  // namespace oblanto
