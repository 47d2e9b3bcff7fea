#pragma once

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QVideoSink>

#include <memory>
#include <mutex>
#include <string>

#include "platform/capture/capture_system.h"

namespace oblanto {

// A camera without a device: GStreamer's colour bars (videotestsrc) pulled from an appsink and
// drawn into the same video sink as a real camera. Its photo is the last frame it drew. Silent.
class TestPatternSource final : public CaptureSource {
  Q_OBJECT

 public:
  explicit TestPatternSource(QSize size = QSize(320, 240), QObject* parent = nullptr);
  ~TestPatternSource() override;

  void setVideoSink(QVideoSink* sink) override;
  void start() override;
  void stop() override;
  bool isActive() const override;
  void takePhoto() override;
  void setVolume(float level) override;
  float volume() const override;

  // The pipeline's state as GStreamer names it: "NULL" while the source is off.
  std::string pipelineState() const;
  // The last frame drawn; empty before the first.
  const QImage& lastFrame() const { return lastFrame_; }

 private:
  struct Pipeline;
  // From the streaming thread: keeps the newest frame and asks the main thread to draw it.
  void frameArrived(QImage frame);
  void draw();

  std::unique_ptr<Pipeline> pipeline_;
  QPointer<QVideoSink> sink_;
  QImage lastFrame_;
  float volume_ = 1.0f;
  bool active_ = false;
  std::mutex mutex_;
  QImage pending_;    // guarded by mutex_
  bool posted_ = false;  // guarded by mutex_
};

// One test-pattern camera, "Test Pattern" (id "videotestsrc"), and no microphone.
class TestPatternCaptureSystem final : public CaptureSystem {
 public:
  std::vector<CaptureDeviceInfo> cameras() const override;
  std::optional<CaptureDeviceInfo> defaultCamera() const override;
  std::vector<CaptureDeviceInfo> microphones() const override { return {}; }
  std::unique_ptr<CaptureSource> open(const std::string& cameraId, const std::optional<std::string>& microphoneId,
                                      bool photos) override;
  // The sources it opened, newest last; gone ones are null.
  const std::vector<QPointer<TestPatternSource>>& opened() const { return opened_; }

 private:
  std::vector<QPointer<TestPatternSource>> opened_;
};

}  // namespace oblanto
