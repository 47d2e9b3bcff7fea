/*
 * Plays a GStreamer test picture as if it came from a camera. Each frame reaches onSample on the
 * streaming thread, which copies it and hands it to frameArrived; that stores it under mutex_ and
 * queues a call to the object's own thread, where it becomes lastFrame_ and draw copies it into
 * the sink. Only pending_ and posted_ are shared between the two threads, while sink_, active_ and
 * lastFrame_ stay on the object's thread.
 */
#include "platform/capture/test_pattern_capture.h"

#include <QMetaObject>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstring>

#include "base/logging/log.h"

namespace oblanto {

struct TestPatternSource::Pipeline {
  GstElement* element = nullptr;

  ~Pipeline() {
    if (element == nullptr) return;
    // Waits for the streaming thread: no frame arrives after this.
    gst_element_set_state(element, GST_STATE_NULL);
    gst_object_unref(element);
  }

  // On the streaming thread.
  static GstFlowReturn onSample(GstAppSink* sink, gpointer self) {
    // The pull gives no sample at the end of the stream or once the sink is stopped; that is not
    // reported as a flow error.
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (sample == nullptr) return GST_FLOW_OK;
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer != nullptr && gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
        gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      // BGRx in memory is the 32-bit 0xffRRGGBB of Format_RGB32 on this little-endian machine.
      const QImage frame(map.data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                         GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), QImage::Format_RGB32);
      // The first image only points into the mapped buffer, so the pixels must be copied before
      // the unmap.
      QImage copy = frame.copy();
      gst_buffer_unmap(buffer, &map);
      static_cast<TestPatternSource*>(self)->frameArrived(std::move(copy));
    }
    // The buffer belongs to the sample and goes with it, so it gets no unref of its own.
    gst_sample_unref(sample);
    return GST_FLOW_OK;
  }
};

TestPatternSource::TestPatternSource(QSize size, QObject* parent)
    : CaptureSource(parent), pipeline_(std::make_unique<Pipeline>()) {
  if (!gst_is_initialized()) gst_init(nullptr, nullptr);
  // With drop=true a slow reader loses the oldest of the two queued frames instead of holding up
  // the pipeline. The default size yields "width=320,height=240".
  const std::string description = "videotestsrc is-live=true pattern=smpte ! video/x-raw,format=BGRx,width=" +
                                  std::to_string(size.width()) + ",height=" + std::to_string(size.height()) +
                                  ",framerate=15/1 ! appsink name=frames max-buffers=2 drop=true sync=false";
  GError* error = nullptr;
  pipeline_->element = gst_parse_launch(description.c_str(), &error);
  // GStreamer can set an error and still return an element, so the error is logged here and the
  // element is tested separately.
  if (error != nullptr) {
    LOG_ERROR("test pattern pipeline: {}", error->message);
    g_error_free(error);
  }
  if (pipeline_->element == nullptr) return;
  GstElement* appsink = gst_bin_get_by_name(GST_BIN(pipeline_->element), "frames");
  if (appsink == nullptr) return;
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = &Pipeline::onSample;
  // The sink keeps a bare pointer to this object, so the pipeline must be stopped before the
  // object's members go. The lookup above returned a reference of its own, which is released next.
  gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, this, nullptr);
  gst_object_unref(appsink);
}

// Members are destroyed in reverse order, which would take mutex_ and pending_ before pipeline_.
// Resetting the pipeline first ends the streaming thread while they still exist.
TestPatternSource::~TestPatternSource() { pipeline_.reset(); }

void TestPatternSource::setVideoSink(QVideoSink* sink) {
  sink_ = sink;
  // Gives a new sink the last picture at once, even when the source is stopped.
  if (sink_ && !lastFrame_.isNull()) draw();
}

void TestPatternSource::start() {
  active_ = true;
  if (pipeline_->element != nullptr) gst_element_set_state(pipeline_->element, GST_STATE_PLAYING);
}

void TestPatternSource::stop() {
  // A draw still queued from before the stop finds this false and does nothing.
  active_ = false;
  if (pipeline_->element != nullptr) gst_element_set_state(pipeline_->element, GST_STATE_NULL);
}

bool TestPatternSource::isActive() const { return active_; }

void TestPatternSource::takePhoto() {
  // Later, as a camera answers.
  QTimer::singleShot(0, this, [this] {
    // Tested when the timer fires, so a frame drawn since takePhoto was called counts. The last
    // frame outlives stop(), and a stopped source can still give a photo.
    if (lastFrame_.isNull()) {
      emit photoFailed(QStringLiteral("no frame yet"));
    } else {
      emit photoTaken(lastFrame_);
    }
  });
}

void TestPatternSource::setVolume(float level) { volume_ = level; }

float TestPatternSource::volume() const { return volume_; }

std::string TestPatternSource::pipelineState() const {
  if (pipeline_->element == nullptr) return "NULL";
  GstState state = GST_STATE_VOID_PENDING;
  // The zero timeout asks without waiting: during a state change this is the state reached so far.
  gst_element_get_state(pipeline_->element, &state, nullptr, 0);
  return gst_element_state_get_name(state);
}

void TestPatternSource::frameArrived(QImage frame) {
  std::lock_guard lock(mutex_);
  pending_ = std::move(frame);
  // One queued call is enough: if frames A, B and C arrive before it runs, each replaces the one
  // before and only C is drawn.
  if (posted_) return;
  posted_ = true;
  // A call posted to this object is dropped when the object goes first.
  QMetaObject::invokeMethod(this, [this] {
    {
      std::lock_guard inner(mutex_);
      // Cleared before the early return below; otherwise a skipped draw would keep later frames
      // from being posted.
      posted_ = false;
      if (!active_ || pending_.isNull()) return;
      lastFrame_ = std::move(pending_);
      // A moved-from image has no guaranteed content, so it is emptied for the isNull test. The
      // drawing comes after the lock is released and does not hold up the streaming thread.
      pending_ = QImage();
    }
    draw();
  }, Qt::QueuedConnection);
}

void TestPatternSource::draw() {
  if (!sink_ || lastFrame_.isNull()) return;
  QVideoFrame frame(QVideoFrameFormat(lastFrame_.size(), QVideoFrameFormat::Format_BGRX8888));
  if (!frame.map(QVideoFrame::WriteOnly)) return;
  // Four bytes a pixel: 320 pixels make 1280 bytes. Rows are copied one by one because the video
  // frame may pad its lines differently from the image.
  const qsizetype row = static_cast<qsizetype>(lastFrame_.width()) * 4;
  for (int y = 0; y < lastFrame_.height(); ++y)
    std::memcpy(frame.bits(0) + static_cast<qsizetype>(y) * frame.bytesPerLine(0), lastFrame_.constScanLine(y),
                static_cast<std::size_t>(row));
  frame.unmap();
  sink_->setVideoFrame(frame);
}

std::vector<CaptureDeviceInfo> TestPatternCaptureSystem::cameras() const {
  return {CaptureDeviceInfo{"Test Pattern", "videotestsrc"}};
}

std::optional<CaptureDeviceInfo> TestPatternCaptureSystem::defaultCamera() const { return cameras().front(); }

std::unique_ptr<CaptureSource> TestPatternCaptureSystem::open(const std::string& cameraId,
                                                              const std::optional<std::string>&, bool) {
  if (cameraId != "videotestsrc") return nullptr;
  auto source = std::make_unique<TestPatternSource>();
  opened_.emplace_back(source.get());
  return source;
}

}  // namespace oblanto
