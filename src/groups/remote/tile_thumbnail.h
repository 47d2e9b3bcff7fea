#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include "groups/remote/tile_contents.h"

namespace oblanto {

// The picture of a handed-over item in its tile: the preview of its media file in the loaded
// content group, else the picture it was handed over with; scaled to the tile, kept at its own
// aspect ratio and fitted in, with rounded corners and, while selected, a white frame. Without
// either it paints nothing and says so in `hasImage`. Not final: QML makes its own subclass of a
// creatable type.
class TileThumbnail : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* object READ object WRITE setObject NOTIFY objectChanged)
  Q_PROPERTY(oblanto::TileContents* contents READ contents WRITE setContents NOTIFY objectChanged)
  Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY selectedChanged)
  Q_PROPERTY(bool hasImage READ hasImage NOTIFY hasImageChanged)

 public:
  explicit TileThumbnail(QQuickItem* parent = nullptr);

  QObject* object() const { return object_; }
  void setObject(QObject* object);
  TileContents* contents() const { return contents_; }
  void setContents(TileContents* contents);
  bool selected() const { return selected_; }
  void setSelected(bool selected);
  bool hasImage() const { return !image_.isNull(); }

  void paint(QPainter* painter) override;

 signals:
  void objectChanged();
  void selectedChanged();
  void hasImageChanged();

 protected:
  void geometryChange(const QRectF& now, const QRectF& before) override;

 private:
  void load();

  QPointer<QObject> object_;
  QPointer<TileContents> contents_;
  bool selected_ = false;
  QImage image_;
  // The size the picture was decoded for.
  QSizeF loadedFor_;
};

}  // namespace oblanto
