#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace oblanto {

// Draws a sound's artwork: kept whole inside the item (fit), or filling it with its edges cut off
// (crop). Its preferred size is the picture's aspect at the item's height.
class ArtworkPicture : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)
  Q_PROPERTY(bool crop READ crop WRITE setCrop NOTIFY cropChanged)
  // The picture's width over its height; 1 without a picture.
  Q_PROPERTY(double aspect READ aspect NOTIFY imageChanged)

 public:
  explicit ArtworkPicture(QQuickItem* parent = nullptr);

  const QImage& image() const { return image_; }
  void setImage(const QImage& image);
  bool crop() const { return crop_; }
  void setCrop(bool crop);
  double aspect() const;
  void paint(QPainter* painter) override;

 signals:
  void imageChanged();
  void cropChanged();

 private:
  QImage image_;
  bool crop_ = false;
};

}  // namespace oblanto
