/*
 * Decodes an item's picture for the tile's size and paints it fitted in. A new object, new
 * contents or enough growth leads to load, which tries the preview file first and the handed-over
 * bytes second. paint draws the decoded image_, so repaints and selection changes decode nothing.
 */
#include "groups/remote/tile_thumbnail.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include "core/image/scaled_image.h"

namespace oblanto {
namespace {

// A picture from the origin only when it can be read as one: a tile without a picture is no fault.
std::optional<QImage> readable(const ImageOrigin& origin, QSizeF size) {
  // An origin with neither a url nor data would skip the probe; load passes exactly one of the
  // two.
  if (origin.url) {
    QImageReader reader(origin.url->toLocalFile());
    if (!reader.canRead()) return std::nullopt;
  } else if (origin.data) {
    QByteArray bytes = *origin.data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    if (!QImageReader(&buffer).canRead()) return std::nullopt;
  }
  return scaledImage(origin, size, ContentMode::fit);
}

}  // namespace

TileThumbnail::TileThumbnail(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void TileThumbnail::setObject(QObject* object) {
  if (object_ == object) return;
  object_ = object;
  // At this signal hasImage still speaks of the old object's picture; load announces the change
  // after it.
  emit objectChanged();
  load();
}

void TileThumbnail::setContents(TileContents* contents) {
  if (contents_ == contents) return;
  contents_ = contents;
  emit objectChanged();
  load();
}

void TileThumbnail::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  emit selectedChanged();
  update();
}

// A picture decoded for a width of 100 is kept up to 125 and decoded again beyond that. Shrinking
// keeps it.
void TileThumbnail::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickPaintedItem::geometryChange(now, before);
  // Decoded again only when the tile grows past what the picture was decoded for.
  if (now.width() > loadedFor_.width() * 1.25 || now.height() > loadedFor_.height() * 1.25) load();
  update();
}

void TileThumbnail::load() {
  // Noted before the picture is dropped, so that replacing one picture with another does not emit
  // hasImageChanged.
  const bool had = hasImage();
  image_ = {};
  // Set even if no picture is found; otherwise a tile without one would search again at each small
  // resize.
  loadedFor_ = size();
  if (object_ && width() > 0 && height() > 0) {
    if (contents_) {
      const QString preview =
          contents_->previewFile(object_->property("content").toString(), object_->property("media").toString());
      if (!preview.isEmpty() && QFileInfo::exists(preview))
        if (auto image = readable({QUrl::fromLocalFile(preview), std::nullopt, nullptr}, size())) image_ = *image;
    }
    if (image_.isNull()) {
      const QByteArray data = object_->property("data").toByteArray();
      if (!data.isEmpty())
        if (auto image = readable({std::nullopt, data, nullptr}, size())) image_ = *image;
    }
  }
  if (had != hasImage()) emit hasImageChanged();
  update();
}

void TileThumbnail::paint(QPainter* painter) {
  if (image_.isNull() || width() <= 0 || height() <= 0) return;
  // A 200 × 100 picture in a 100 × 100 tile becomes 100 × 50, 25 below the top edge, with a corner
  // radius of 2.5.
  QSizeF fitted = QSizeF(image_.size()).scaled(size(), Qt::KeepAspectRatio);
  const QRectF box((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(), fitted.height());
  const double radius = box.width() * 0.025;
  QPainterPath clip;
  clip.addRoundedRect(box, radius, radius);
  painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter->setClipPath(clip);
  painter->drawImage(box, image_);
  // The frame's pen is centred on the box's edge, so the clip would cut off its outer half.
  painter->setClipping(false);
  if (selected_) {
    painter->setPen(QPen(Qt::white, 1.0));
    painter->drawRoundedRect(box, radius, radius);
  }
}

}  // namespace oblanto
