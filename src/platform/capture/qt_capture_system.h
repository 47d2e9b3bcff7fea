#pragma once

#include <QAudioDevice>
#include <QAudioInput>
#include <QAudioOutput>
#include <QCamera>
#include <QCameraDevice>
#include <QImageCapture>
#include <QMediaCaptureSession>

#include <memory>
#include <optional>

#include "platform/capture/capture_system.h"

namespace oblanto {

// A camera of the machine through Qt Multimedia (on Linux its GStreamer backend reads the V4L2
// device), with the sound of a microphone played on the default output.
class QtCameraSource final : public CaptureSource {
  Q_OBJECT

 public:
  QtCameraSource(const QCameraDevice& camera, const std::optional<QAudioDevice>& microphone, bool photos,
                 QObject* parent = nullptr);
  ~QtCameraSource() override;

  void setVideoSink(QVideoSink* sink) override;
  void start() override;
  void stop() override;
  bool isActive() const override;
  void takePhoto() override;
  void setVolume(float level) override;
  float volume() const override;

 private:
  QCamera camera_;
  std::unique_ptr<QImageCapture> photos_;
  std::unique_ptr<QAudioInput> microphone_;
  QAudioOutput sound_;
  // Last: it lets go of the parts above before they go.
  QMediaCaptureSession session_;
};

// The machine's cameras and microphones as Qt Multimedia lists them.
class QtCaptureSystem final : public CaptureSystem {
 public:
  std::vector<CaptureDeviceInfo> cameras() const override;
  std::optional<CaptureDeviceInfo> defaultCamera() const override;
  std::vector<CaptureDeviceInfo> microphones() const override;
  std::unique_ptr<CaptureSource> open(const std::string& cameraId, const std::optional<std::string>& microphoneId,
                                      bool photos) override;
};

}  // namespace oblanto
