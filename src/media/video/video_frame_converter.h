#pragma once

#include <QImage>
#include <QObject>
#include <QVideoFrame>

#include <functional>
#include <memory>

namespace oblanto {

// Turns a decoder's YUV frames into 32-bit RGB pictures (QImage::Format_RGB32) on a worker thread,
// once per decoder however many views show it. A view then draws a plain texture: without a GPU
// the renderer's YUV shader costs several times the decoding itself. The pictures come from a
// few buffers used again and again once nobody holds them: writing a frame into fresh memory
// costs more than the conversion (a page fault on every 4 KiB). Frames already in RGB, or in a
// format this converter does not know, pass with no picture. A decoder's frame is handed on with
// its picture only while asked for: held past its conversion, it makes the decoder copy each new
// frame into fresh memory. When frames come faster than they are converted, or than the main
// thread takes them, only the newest waits.
// Lives on the main thread; converted() comes there, in the order the frames were given.
class VideoFrameConverter final : public QObject {
  Q_OBJECT

 public:
  explicit VideoFrameConverter(QObject* parent = nullptr);
  ~VideoFrameConverter() override;

  void convert(const QVideoFrame& frame);
  // convert() for any thread, usable as long as the caller likes (after the converter has gone,
  // frames are let go).
  std::function<void(const QVideoFrame&)> feeder() const;
  // Forgets the frames still waiting or in work; none of them is handed on.
  void discard();
  // Whether converted() gives the decoder's frame with its picture (at first) or an empty frame;
  // a frame without a picture is always given.
  void setHandsOnFrames(bool handsOn);

  // The conversion itself, on the calling thread, into a frame of its own
  // (QVideoFrameFormat::Format_BGRX8888): the RGB frame, or the frame as it is when its format is
  // RGB already or not one this converter knows.
  static QVideoFrame toRgb(const QVideoFrame& frame);
  // A picture made by this converter as a frame of its own (QVideoFrameFormat::Format_BGRX8888).
  static QVideoFrame frameOf(const QImage& picture);

 signals:
  // `frame` as the decoder gave it (empty when it has a picture and frames are not handed on), its
  // RGB picture (null when none was made) and the frame's presentation time in microseconds
  // (-1 when unknown).
  void converted(const QVideoFrame& frame, const QImage& picture, qint64 startTime);

 private:
  struct Cache;
  struct Queue;
  // Converts the mapped `in` into `rows` (BGRx, `stride` bytes a row, the frame's size).
  static bool convertInto(const QVideoFrame& in, uchar* rows, int stride, Cache& cache);
  static QImage pictureOf(const QVideoFrame& frame, Queue& queue);
  static void submit(const std::shared_ptr<Queue>& queue, const QVideoFrame& frame);
  // Hands `frame` on, on the main thread, unless the queue was discarded since `generation`.
  static void deliver(const std::shared_ptr<Queue>& queue, const QVideoFrame& frame, const QImage& picture,
                      unsigned generation, qint64 startTime);
  std::shared_ptr<Queue> queue_;
};

}  // namespace oblanto
