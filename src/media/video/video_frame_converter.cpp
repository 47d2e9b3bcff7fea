#include "media/video/video_frame_converter.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <gst/video/video.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace oblanto {
namespace {

std::optional<GstVideoFormat> gstFormat(QVideoFrameFormat::PixelFormat format) {
  switch (format) {
    case QVideoFrameFormat::Format_YUV420P: return GST_VIDEO_FORMAT_I420;
    case QVideoFrameFormat::Format_YV12: return GST_VIDEO_FORMAT_YV12;
    case QVideoFrameFormat::Format_NV12: return GST_VIDEO_FORMAT_NV12;
    case QVideoFrameFormat::Format_NV21: return GST_VIDEO_FORMAT_NV21;
    case QVideoFrameFormat::Format_YUV422P: return GST_VIDEO_FORMAT_Y42B;
    case QVideoFrameFormat::Format_UYVY: return GST_VIDEO_FORMAT_UYVY;
    case QVideoFrameFormat::Format_YUYV: return GST_VIDEO_FORMAT_YUY2;
    case QVideoFrameFormat::Format_AYUV: return GST_VIDEO_FORMAT_AYUV;
    case QVideoFrameFormat::Format_P010: return GST_VIDEO_FORMAT_P010_10LE;
    case QVideoFrameFormat::Format_P016: return GST_VIDEO_FORMAT_P016_LE;
    case QVideoFrameFormat::Format_YUV420P10: return GST_VIDEO_FORMAT_I420_10LE;
    default: return std::nullopt;
  }
}

GstVideoColorMatrix gstMatrix(QVideoFrameFormat::ColorSpace space, int height) {
  switch (space) {
    case QVideoFrameFormat::ColorSpace_BT601: return GST_VIDEO_COLOR_MATRIX_BT601;
    case QVideoFrameFormat::ColorSpace_BT709: return GST_VIDEO_COLOR_MATRIX_BT709;
    case QVideoFrameFormat::ColorSpace_BT2020: return GST_VIDEO_COLOR_MATRIX_BT2020;
    default: return height > 576 ? GST_VIDEO_COLOR_MATRIX_BT709 : GST_VIDEO_COLOR_MATRIX_BT601;
  }
}

// A mapped YUV frame described to GStreamer's converter: the planes where they lie, with their strides.
GstVideoFrame describe(const QVideoFrame& frame, GstVideoFormat format) {
  GstVideoFrame described{};
  gst_video_info_set_format(&described.info, format, static_cast<guint>(frame.width()),
                            static_cast<guint>(frame.height()));
  const auto& f = frame.surfaceFormat();
  described.info.colorimetry.matrix = gstMatrix(f.colorSpace(), frame.height());
  described.info.colorimetry.range =
      f.colorRange() == QVideoFrameFormat::ColorRange_Full ? GST_VIDEO_COLOR_RANGE_0_255 : GST_VIDEO_COLOR_RANGE_16_235;
  for (int p = 0; p < frame.planeCount() && p < GST_VIDEO_MAX_PLANES; ++p) {
    described.info.stride[p] = frame.bytesPerLine(p);
    described.data[p] = const_cast<uchar*>(frame.bits(p));
  }
  return described;
}

// The worker threads of all converters; each converter has at most one job in flight.
QThreadPool& conversionPool() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(4);
    p->setObjectName(QStringLiteral("video frames"));
    return p;
  }();
  return *pool;
}

// A picture of `size` to write: one of `pictures` that nobody else holds (nobody can take it
// meanwhile, as only the one job in flight hands them out), else a new one, kept while there is
// room and held in `unkept` when not.
QImage* writablePicture(std::vector<QImage>& pictures, QSize size, QImage& unkept) {
  for (auto& p : pictures)
    if (p.isDetached() && p.size() == size) return &p;
  QImage made(size, QImage::Format_RGB32);
  if (made.isNull()) return nullptr;
  for (auto& p : pictures) {
    if (p.isDetached()) {  // free, but of another size: kept no longer
      p = std::move(made);
      return &p;
    }
  }
  // A view holds one, its texture's upload another, the hand-over one more and the conversion the next.
  constexpr std::size_t kKept = 4;
  if (pictures.size() < kKept) {
    pictures.reserve(kKept);
    pictures.push_back(std::move(made));
    return &pictures.back();
  }
  unkept = std::move(made);
  return &unkept;
}

}  // namespace

// GStreamer's converter for one input format and size, made again when they change.
struct VideoFrameConverter::Cache {
  ~Cache() { reset(); }
  void reset() {
    if (converter != nullptr) gst_video_converter_free(converter);
    converter = nullptr;
  }
  GstVideoConverter* converter = nullptr;
  GstVideoInfo in{};
};

struct VideoFrameConverter::Queue {
  std::mutex mutex;
  std::optional<QVideoFrame> waiting;
  bool working = false;
  unsigned generation = 0;
  // The frame handed on next and whether its hand-over is posted to the main thread: a main
  // thread that falls behind (a slide change, a slow frame) takes only the newest, instead of a
  // queue of full-size RGB frames growing in its event loop.
  std::optional<QVideoFrame> ready;
  QImage readyPicture;
  qint64 readyStartTime = -1;
  unsigned readyGeneration = 0;
  bool delivering = false;
  QPointer<VideoFrameConverter> owner;  // read on the main thread only
  // Used by the one job in flight only (or under the lock while none is): the converter and the
  // pictures written so far, let go after a discard.
  Cache cache;
  std::vector<QImage> pictures;
  bool dropPictures = false;
  bool handsOnFrames = true;
};

VideoFrameConverter::VideoFrameConverter(QObject* parent) : QObject(parent), queue_(std::make_shared<Queue>()) {
  queue_->owner = this;
}

VideoFrameConverter::~VideoFrameConverter() { discard(); }

void VideoFrameConverter::discard() {
  std::lock_guard lock(queue_->mutex);
  queue_->waiting.reset();
  queue_->ready.reset();
  queue_->readyPicture = QImage();
  ++queue_->generation;
  if (queue_->working) {
    queue_->dropPictures = true;  // by the job in flight, when it ends
  } else {
    queue_->pictures.clear();
  }
}

void VideoFrameConverter::setHandsOnFrames(bool handsOn) {
  std::lock_guard lock(queue_->mutex);
  queue_->handsOnFrames = handsOn;
}

void VideoFrameConverter::convert(const QVideoFrame& frame) { submit(queue_, frame); }

std::function<void(const QVideoFrame&)> VideoFrameConverter::feeder() const {
  return [queue = queue_](const QVideoFrame& frame) { submit(queue, frame); };
}

void VideoFrameConverter::deliver(const std::shared_ptr<Queue>& queue, const QVideoFrame& frame, const QImage& picture,
                                  unsigned generation, qint64 startTime) {
  {
    std::lock_guard lock(queue->mutex);
    if (generation != queue->generation) return;  // discarded meanwhile
    queue->ready = frame;
    queue->readyPicture = picture;
    queue->readyStartTime = startTime;
    queue->readyGeneration = generation;
    if (queue->delivering) return;  // the posted hand-over takes this frame
    queue->delivering = true;
  }
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [queue] {
        QVideoFrame next;
        QImage picture;
        qint64 startTime = -1;
        {
          std::lock_guard lock(queue->mutex);
          queue->delivering = false;
          if (!queue->ready || queue->readyGeneration != queue->generation) {
            queue->ready.reset();
            queue->readyPicture = QImage();
            return;
          }
          next = std::move(*queue->ready);
          queue->ready.reset();
          picture = std::exchange(queue->readyPicture, QImage());
          startTime = queue->readyStartTime;
        }
        if (queue->owner) emit queue->owner->converted(next, picture, startTime);
      },
      Qt::QueuedConnection);
}

void VideoFrameConverter::submit(const std::shared_ptr<Queue>& queue, const QVideoFrame& frame) {
  if (!gstFormat(frame.pixelFormat())) {
    unsigned generation = 0;
    {
      std::lock_guard lock(queue->mutex);
      // An empty frame clears the picture: nothing given before it may come after it.
      if (!frame.isValid()) {
        queue->waiting.reset();
        ++queue->generation;
      }
      generation = queue->generation;
    }
    deliver(queue, frame, QImage(), generation, frame.startTime());
    return;
  }
  {
    std::lock_guard lock(queue->mutex);
    queue->waiting = frame;
    if (queue->working) return;
    queue->working = true;
  }
  conversionPool().start([queue] {
    for (;;) {
      QVideoFrame next;
      unsigned generation = 0;
      bool handsOnFrames = true;
      {
        std::lock_guard lock(queue->mutex);
        if (!queue->waiting) {
          queue->working = false;
          if (std::exchange(queue->dropPictures, false)) queue->pictures.clear();
          return;
        }
        next = std::move(*queue->waiting);
        queue->waiting.reset();
        generation = queue->generation;
        handsOnFrames = queue->handsOnFrames;
      }
      const QImage picture = pictureOf(next, *queue);
      const qint64 startTime = next.startTime();
      // The decoder's buffer goes back to it now.
      if (!picture.isNull() && !handsOnFrames) next = QVideoFrame();
      deliver(queue, next, picture, generation, startTime);
    }
  });
}

QImage VideoFrameConverter::pictureOf(const QVideoFrame& frame, Queue& queue) {
  if (frame.size().isEmpty()) return {};
  QImage unkept;
  QImage* picture = writablePicture(queue.pictures, frame.size(), unkept);
  if (picture == nullptr) return {};
  QVideoFrame in = frame;
  if (!in.map(QVideoFrame::ReadOnly)) return {};
  // bits() of a picture nobody shares writes in place.
  const bool done = convertInto(in, picture->bits(), static_cast<int>(picture->bytesPerLine()), queue.cache);
  in.unmap();
  return done ? *picture : QImage();
}

QVideoFrame VideoFrameConverter::toRgb(const QVideoFrame& source) {
  if (!gstFormat(source.pixelFormat()) || source.width() <= 0 || source.height() <= 0) return source;
  QVideoFrame in = source;
  if (!in.map(QVideoFrame::ReadOnly)) return source;
  QVideoFrame out(QVideoFrameFormat(in.size(), QVideoFrameFormat::Format_BGRX8888));
  out.setStartTime(in.startTime());
  out.setEndTime(in.endTime());
  if (!out.map(QVideoFrame::WriteOnly)) {
    in.unmap();
    return source;
  }
  Cache cache;
  const bool done = convertInto(in, out.bits(0), out.bytesPerLine(0), cache);
  out.unmap();
  in.unmap();
  return done ? out : source;
}

QVideoFrame VideoFrameConverter::frameOf(const QImage& picture) {
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  if (rgb.isNull()) return {};
  QVideoFrame frame(QVideoFrameFormat(rgb.size(), QVideoFrameFormat::Format_BGRX8888));
  if (!frame.map(QVideoFrame::WriteOnly)) return {};
  const auto row = static_cast<std::size_t>(rgb.width()) * 4;
  for (int y = 0; y < rgb.height(); ++y)
    std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), rgb.constScanLine(y), row);
  frame.unmap();
  return frame;
}

bool VideoFrameConverter::convertInto(const QVideoFrame& in, uchar* rows, int stride, Cache& cache) {
  const auto format = gstFormat(in.pixelFormat());
  if (!format || rows == nullptr) return false;
  GstVideoFrame from = describe(in, *format);
  GstVideoFrame to{};
  gst_video_info_set_format(&to.info, GST_VIDEO_FORMAT_BGRx, static_cast<guint>(in.width()),
                            static_cast<guint>(in.height()));
  to.info.stride[0] = stride;
  to.data[0] = rows;
  if (cache.converter == nullptr || !gst_video_info_is_equal(&cache.in, &from.info)) {
    cache.reset();
    GstStructure* options = gst_structure_new("options", GST_VIDEO_CONVERTER_OPT_THREADS, G_TYPE_UINT, 2u, nullptr);
    cache.converter = gst_video_converter_new(&from.info, &to.info, options);  // takes the options
    cache.in = from.info;
  }
  if (cache.converter == nullptr) return false;
  gst_video_converter_frame(cache.converter, &from, &to);
  return true;
}

}  // namespace oblanto
