#pragma once

#include <QImage>
#include <QPolygonF>
#include <QQuickItem>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtQml/qqmlregistration.h>

namespace oblanto {

// Draws as one plain texture the RGB pictures its video player gives it (showPicture()) or the
// frames given to its sink: an RGB frame as it is, without a copy, others turned into an image
// first. Drawn at
// its own size in device pixels, the picture is sampled without filtering, which on a software
// renderer costs about half a filtered draw and looks the same.
class VideoFrameView : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVideoSink* videoSink READ videoSink CONSTANT)
  Q_PROPERTY(FillMode fillMode READ fillMode WRITE setFillMode NOTIFY fillModeChanged)

 public:
  enum FillMode { Stretch, PreserveAspectFit, PreserveAspectCrop };
  Q_ENUM(FillMode)

  explicit VideoFrameView(QQuickItem* parent = nullptr);
  ~VideoFrameView() override;

  QVideoSink* videoSink() const { return sink_; }
  FillMode fillMode() const { return fillMode_; }
  void setFillMode(FillMode mode);

  // The view whose sink `sink` is, if any.
  static VideoFrameView* ofSink(QVideoSink* sink);
  // Draws `picture` (RGB32) until the next picture or frame; `streamUs` is its time in the video
  // (-1: unknown), written to the frame log with the frame that draws it.
  void showPicture(const QImage& picture, qint64 streamUs = -1);
  const QImage& picture() const { return picture_; }

  // Where the picture of a frame of `frameSize` lies in `bounds`, and which part of the frame shows.
  static void layOut(FillMode mode, QSizeF frameSize, const QRectF& bounds, QRectF& target, QRectF& source);

 signals:
  void fillModeChanged();
  // A picture or a valid frame came to be drawn.
  void pictureShown();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  void frameArrived(const QVideoFrame& frame);
  // The picture's place on screen, where an animated parent may have moved or scaled it.
  QPolygonF placement() const;
  void checkPlacement();

  QVideoSink* sink_;
  FillMode fillMode_ = Stretch;
  QVideoFrame frame_;
  QImage picture_;  // drawn instead of frame_ when not null
  qint64 pictureTime_ = -1;
  bool frameChanged_ = false;
  QPolygonF placed_;
  QMetaObject::Connection animating_;
};

}  // namespace oblanto
