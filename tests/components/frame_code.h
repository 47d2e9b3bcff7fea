#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QVideoFrame>

namespace oblanto::testing {

// The number drawn by scripts/make-frame-clip: ten blocks across `area`, block k red when bit k
// is set and green when not. -1 when a block is neither (no picture, or a mixed frame).
inline int frameNumber(const QImage& image, const QRectF& area) {
  if (image.isNull()) return -1;
  int n = 0;
  for (int k = 0; k < 10; ++k) {
    const QPoint p(static_cast<int>(area.x() + (k + 0.5) * area.width() / 10),
                   static_cast<int>(area.y() + area.height() / 2));
    if (!image.rect().contains(p)) return -1;
    const QColor c = image.pixelColor(p);
    if (c.red() > 150 && c.green() < 100) {
      n |= 1 << k;
    } else if (!(c.green() > 150 && c.red() < 100)) {
      return -1;
    }
  }
  return n;
}

inline int frameNumber(const QImage& image) { return frameNumber(image, QRectF(image.rect())); }

// The same read straight from a decoded frame's planes (red has a high V, green a low one; in an
// RGB frame the colours themselves), so the test never converts frames on the GPU while the
// decoder works.
inline int frameNumber(QVideoFrame frame) {
  if (!frame.isValid() || !frame.map(QVideoFrame::ReadOnly)) return -1;
  const int w = frame.width(), h = frame.height();
  if (frame.pixelFormat() == QVideoFrameFormat::Format_BGRX8888 ||
      frame.pixelFormat() == QVideoFrameFormat::Format_BGRA8888) {
    const QImage image(frame.bits(0), w, h, frame.bytesPerLine(0), QImage::Format_RGB32);
    const int n = frameNumber(image);
    frame.unmap();
    return n;
  }
  int n = 0;
  for (int k = 0; k < 10 && n >= 0; ++k) {
    const int x = static_cast<int>((k + 0.5) * w / 10) / 2, y = h / 4;  // chroma plane coordinates
    int v = -1;
    switch (frame.pixelFormat()) {
      case QVideoFrameFormat::Format_YUV420P: v = frame.bits(2)[y * frame.bytesPerLine(2) + x]; break;
      case QVideoFrameFormat::Format_YV12: v = frame.bits(1)[y * frame.bytesPerLine(1) + x]; break;
      case QVideoFrameFormat::Format_NV12: v = frame.bits(1)[y * frame.bytesPerLine(1) + 2 * x + 1]; break;
      case QVideoFrameFormat::Format_NV21: v = frame.bits(1)[y * frame.bytesPerLine(1) + 2 * x]; break;
      default: break;
    }
    if (v < 0) n = -2;
    else if (v > 180) n |= 1 << k;
    else if (v > 80) n = -1;
  }
  frame.unmap();
  return n == -2 ? -1 : n;
}

}  // namespace oblanto::testing
