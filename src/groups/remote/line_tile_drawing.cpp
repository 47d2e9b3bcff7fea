/*
 * Keeps one line component in step with an object and its width. New contents, a new object or a
 * changed width lead to remake(), which replaces the model and notes the width used.
 */
#include "groups/remote/line_tile_drawing.h"

#include <QMetaMethod>
#include <QMetaProperty>

namespace oblanto {

LineTileDrawing::~LineTileDrawing() = default;

void LineTileDrawing::setContents(TileContents* contents) {
  if (contents_ == contents) return;
  contents_ = contents;
  remake();
}

void LineTileDrawing::setObject(QObject* object) {
  if (object_ == object) return;
  QObject::disconnect(placement_);
  object_ = object;
  if (object_) {
    const QMetaObject* meta = object_->metaObject();
    const int width = meta->indexOfProperty("width");
    // An object without a width property or its notify signal still gets a model, but its width is
    // not watched.
    if (width >= 0 && meta->property(width).hasNotifySignal())
      placement_ = connect(object_, meta->property(width).notifySignal(), this,
                           metaObject()->method(metaObject()->indexOfSlot("widthMayHaveChanged()")));
  }
  remake();
}

void LineTileDrawing::widthMayHaveChanged() {
  if (object_ && object_->property("width").toDouble() != madeForWidth_) remake();
}

void LineTileDrawing::remake() {
  madeForWidth_ = object_ ? object_->property("width").toDouble() : 0;
  // Holds the old model until the function returns, so views can move to the new one on
  // modelChanged first.
  std::unique_ptr<ComponentViewModel> old = std::move(model_);
  if (contents_ && object_) model_ = contents_->makeLine(*object_);
  emit modelChanged();
}

}  // namespace oblanto
