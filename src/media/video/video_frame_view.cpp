/*
 * Draws the newest video picture as one textured scene graph node. A picture comes as a video
 * frame through the sink or as a ready image through showPicture; each clears the other and asks
 * for an update. updatePaintNode then makes a texture once per change, while layout and sampling
 * are worked out on every call. Between pictures, checkPlacement compares the item's place in the
 * scene with the one last drawn and asks for a redraw when it differs.
 */
#include "media/video/video_frame_view.h"

#include <QQuickWindow>
#include <QSGImageNode>

#include <cmath>

#include "groups/frame_log.h"

namespace oblanto {
namespace {

std::optional<QImage::Format> imageFormat(QVideoFrameFormat::PixelFormat format) {
  switch (format) {
    case QVideoFrameFormat::Format_BGRX8888: return QImage::Format_RGB32;
    case QVideoFrameFormat::Format_BGRA8888: return QImage::Format_ARGB32;
    case QVideoFrameFormat::Format_BGRA8888_Premultiplied: return QImage::Format_ARGB32_Premultiplied;
    case QVideoFrameFormat::Format_RGBX8888: return QImage::Format_RGBX8888;
    case QVideoFrameFormat::Format_RGBA8888: return QImage::Format_RGBA8888;
    default: return std::nullopt;
  }
}

// The frame's picture; an RGB frame's own memory, kept mapped while the image lives.
QImage pictureOf(const QVideoFrame& frame) {
  const auto format = imageFormat(frame.pixelFormat());
  if (!format) return frame.toImage();
  // The image only borrows the mapped memory, so this copy holds the buffer until the cleanup
  // function runs, when the last copy of the image goes.
  auto* mapped = new QVideoFrame(frame);
  if (!mapped->map(QVideoFrame::ReadOnly)) {
    delete mapped;
    return {};
  }
  return QImage(
      mapped->bits(0), mapped->width(), mapped->height(), mapped->bytesPerLine(0), *format,
      [](void* info) {
        auto* f = static_cast<QVideoFrame*>(info);
        f->unmap();
        delete f;
      },
      mapped);
}

bool sameSize(double a, double b) { return std::abs(a - b) < 0.01; }

}  // namespace

// ofSink finds the view through the sink's parent, so the sink must stay a child of its view.
VideoFrameView::VideoFrameView(QQuickItem* parent) : QQuickItem(parent), sink_(new QVideoSink(this)) {
  setFlag(ItemHasContents, true);
  connect(sink_, &QVideoSink::videoFrameChanged, this, &VideoFrameView::frameArrived);
}

VideoFrameView::~VideoFrameView() = default;

void VideoFrameView::setFillMode(FillMode mode) {
  if (mode == fillMode_) return;
  fillMode_ = mode;
  emit fillModeChanged();
  update();
}

VideoFrameView* VideoFrameView::ofSink(QVideoSink* sink) {
  auto* view = sink != nullptr ? qobject_cast<VideoFrameView*>(sink->parent()) : nullptr;
  return view != nullptr && view->sink_ == sink ? view : nullptr;
}

void VideoFrameView::showPicture(const QImage& picture, qint64 streamUs) {
  picture_ = picture;
  pictureTime_ = streamUs;
  // Without this a null picture would bring the last frame back instead of clearing the view.
  frame_ = QVideoFrame();
  frameChanged_ = true;
  update();
  if (!picture_.isNull()) emit pictureShown();
}

void VideoFrameView::frameArrived(const QVideoFrame& frame) {
  frame_ = frame;
  // updatePaintNode prefers the picture, so one left here would hide the new frame.
  picture_ = QImage();
  pictureTime_ = frame.isValid() ? frame.startTime() : -1;
  frameChanged_ = true;
  update();
  if (frame_.isValid()) emit pictureShown();
}

void VideoFrameView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  update();
}

void VideoFrameView::layOut(FillMode mode, QSizeF frameSize, const QRectF& bounds, QRectF& target, QRectF& source) {
  target = bounds;
  source = QRectF(QPointF(0, 0), frameSize);
  if (frameSize.isEmpty() || bounds.isEmpty() || mode == Stretch) return;
  const QSizeF scaled = frameSize.scaled(bounds.size(), mode == PreserveAspectFit ? Qt::KeepAspectRatio
                                                                                  : Qt::KeepAspectRatioByExpanding);
  if (mode == PreserveAspectFit) {
    // A 1920x1080 frame in 1000x1000 bounds scales to 1000x562.5 and starts 218.75 down.
    target = QRectF(bounds.x() + (bounds.width() - scaled.width()) / 2,
                    bounds.y() + (bounds.height() - scaled.height()) / 2, scaled.width(), scaled.height());
    return;
  }
  // Cropped: the middle part of the frame that fills the bounds.
  const double sx = frameSize.width() / scaled.width(), sy = frameSize.height() / scaled.height();
  // The same frame, now covering the bounds, scales to about 1778x1000, so sx and sy are 1.08:
  // 1080x1080 of the frame shows, starting at x = 420.
  const QSizeF shown(bounds.width() * sx, bounds.height() * sy);
  source = QRectF((frameSize.width() - shown.width()) / 2, (frameSize.height() - shown.height()) / 2, shown.width(),
                  shown.height());
}

void VideoFrameView::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change != ItemSceneChange) return;
  disconnect(animating_);
  // Checked once a frame, before the frame is drawn: a transition that scales the slide must
  // switch the picture to filtered sampling at once.
  if (value.window != nullptr)
    animating_ = connect(value.window, &QQuickWindow::afterAnimating, this, &VideoFrameView::checkPlacement);
}

// Three corners tell a move, a scaling and a turn apart from standing still; for a parallelogram
// the fourth follows from them.
QPolygonF VideoFrameView::placement() const {
  const QRectF r = boundingRect();
  return {mapToScene(r.topLeft()), mapToScene(r.topRight()), mapToScene(r.bottomLeft())};
}

void VideoFrameView::checkPlacement() {
  if ((!frame_.isValid() && picture_.isNull()) || !isVisible()) return;
  QPolygonF now = placement();
  if (now == placed_) return;
  placed_ = std::move(now);
  update();
}

// Runs on the render thread while the main thread is blocked, which is why it may read and write
// the members without a lock.
QSGNode* VideoFrameView::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* node = static_cast<QSGImageNode*>(old);
  if ((!frame_.isValid() && picture_.isNull()) || width() <= 0 || height() <= 0) {
    delete node;
    return nullptr;
  }
  if (node == nullptr) {
    node = window()->createImageNode();
    // The node deletes its earlier texture when given a new one, and the last when it is deleted
    // itself.
    node->setOwnsTexture(true);
    // A new node has no texture, and the layout below reads its size, so the kept picture is
    // uploaded again even if it was drawn before.
    frameChanged_ = true;
  }
  if (frameChanged_) {
    frameChanged_ = false;
    const QImage picture = picture_.isNull() ? pictureOf(frame_) : picture_;
    if (picture.isNull()) {
      delete node;
      return nullptr;
    }
    node->setTexture(window()->createTextureFromImage(picture));
    // Only uploads are logged, not redraws of the same texture; a time of -1 is unknown.
    if (FrameLog* log = FrameLog::instance(); log != nullptr && pictureTime_ >= 0) log->videoDrawn(pictureTime_);
  }
  QRectF target, source;
  layOut(fillMode_, QSizeF(node->texture()->textureSize()), boundingRect(), target, source);
  node->setRect(target);
  node->setSourceRect(source);
  // Unscaled and unturned on screen: each texel is one pixel, and nearest sampling shows the same.
  const double ratio = window()->effectiveDevicePixelRatio();
  const QRectF onScreen = mapRectToScene(target);
  const QPointF across = mapToScene(target.topRight()) - mapToScene(target.topLeft());
  // At a ratio of 2, a target 960 wide covers 1920 pixels and matches a 1920 wide source. The
  // slope of the top edge is checked too, as a square picture turned by 90 degrees keeps its size.
  const bool unscaled = sameSize(onScreen.width() * ratio, source.width()) &&
                        sameSize(onScreen.height() * ratio, source.height()) && sameSize(across.y(), 0);
  node->setFiltering(unscaled ? QSGTexture::Nearest : QSGTexture::Linear);
  placed_ = placement();
  return node;
}

}  // namespace oblanto
