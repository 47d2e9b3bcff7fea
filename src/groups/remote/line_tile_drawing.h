#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "components/component_view_model.h"
#include "groups/remote/tile_contents.h"

namespace oblanto {

// The line component of one tile while it is shown: made again when the item or its width
// changes (the stroke is a share of the width the drawing was made for), none without an item or
// contents to make it with. Not final: QML makes its own subclass of a creatable type.
class LineTileDrawing : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(oblanto::TileContents* contents READ contents WRITE setContents NOTIFY modelChanged)
  Q_PROPERTY(QObject* object READ object WRITE setObject NOTIFY modelChanged)
  Q_PROPERTY(oblanto::ComponentViewModel* model READ model NOTIFY modelChanged)

 public:
  using QObject::QObject;
  ~LineTileDrawing() override;

  TileContents* contents() const { return contents_; }
  void setContents(TileContents* contents);
  QObject* object() const { return object_; }
  void setObject(QObject* object);
  ComponentViewModel* model() const { return model_.get(); }

 signals:
  void modelChanged();

 private slots:
  void widthMayHaveChanged();

 private:
  void remake();

  QPointer<TileContents> contents_;
  QPointer<QObject> object_;
  QMetaObject::Connection placement_;
  double madeForWidth_ = 0;
  std::unique_ptr<ComponentViewModel> model_;
};

}  // namespace oblanto
