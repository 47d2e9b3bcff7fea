/*
 * Opens cameras, with or without a microphone, through Qt Multimedia. QtCaptureSystem looks the
 * ids up among the devices present at the call and builds a QtCameraSource, which joins camera,
 * photo capture and sound in one session and passes Qt's signals on as those of CaptureSource. The
 * source comes back not started and without a sink, so the caller sets the sink and calls start().
 */
#include "platform/capture/qt_capture_system.h"

#include <QMediaDevices>

#include "platform/devices/capture_devices.h"

namespace oblanto {

QtCameraSource::QtCameraSource(const QCameraDevice& camera, const std::optional<QAudioDevice>& microphone,
                               bool photos, QObject* parent)
    : CaptureSource(parent), camera_(camera) {
  // The session only borrows the parts it is given; the members of this object own them.
  session_.setCamera(&camera_);
  connect(&camera_, &QCamera::errorOccurred, this, [this](QCamera::Error, const QString& text) { emit failed(text); });
  if (photos) {
    photos_ = std::make_unique<QImageCapture>();
    session_.setImageCapture(photos_.get());
    connect(photos_.get(), &QImageCapture::imageCaptured, this,
            [this](int, const QImage& image) { emit photoTaken(image); });
    connect(photos_.get(), &QImageCapture::errorOccurred, this,
            [this](int, QImageCapture::Error, const QString& text) { emit photoFailed(text); });
  }
  if (microphone) {
    microphone_ = std::make_unique<QAudioInput>(*microphone);
    session_.setAudioInput(microphone_.get());
    // The output joins the session only with a microphone, but sound_ exists either way, so
    // setVolume and volume work on a silent source too.
    session_.setAudioOutput(&sound_);
  }
}

QtCameraSource::~QtCameraSource() { camera_.stop(); }

void QtCameraSource::setVideoSink(QVideoSink* sink) { session_.setVideoSink(sink); }

void QtCameraSource::start() { camera_.start(); }

void QtCameraSource::stop() { camera_.stop(); }

bool QtCameraSource::isActive() const { return camera_.isActive(); }

void QtCameraSource::takePhoto() {
  // A source opened without photos has no capture object; the empty reason tells the receiver that
  // there is no system text to show.
  if (!photos_) {
    emit photoFailed(QString());
    return;
  }
  // A capture that cannot start says so through errorOccurred.
  photos_->capture();
}

void QtCameraSource::setVolume(float level) { sound_.setVolume(level); }

float QtCameraSource::volume() const { return sound_.volume(); }

std::vector<CaptureDeviceInfo> QtCaptureSystem::cameras() const { return availableCameras(); }

std::optional<CaptureDeviceInfo> QtCaptureSystem::defaultCamera() const {
  const QCameraDevice d = QMediaDevices::defaultVideoInput();
  // Qt answers with a null device when the machine has no camera.
  if (d.isNull()) return std::nullopt;
  return CaptureDeviceInfo{d.description().toStdString(), d.id().toStdString()};
}

std::vector<CaptureDeviceInfo> QtCaptureSystem::microphones() const { return availableMicrophones(); }

std::unique_ptr<CaptureSource> QtCaptureSystem::open(const std::string& cameraId,
                                                     const std::optional<std::string>& microphoneId, bool photos) {
  std::optional<QCameraDevice> camera;
  for (const QCameraDevice& d : QMediaDevices::videoInputs()) {
    // Ids are compared in the same text form that defaultCamera hands out, so its id can be passed
    // straight to open.
    if (d.id().toStdString() != cameraId) continue;
    camera = d;
    break;
  }
  if (!camera) return nullptr;
  std::optional<QAudioDevice> microphone;
  // An unknown microphone id does not fail the call: the camera then opens without sound, whereas
  // an unknown camera id gives null.
  if (microphoneId) {
    for (const QAudioDevice& d : QMediaDevices::audioInputs()) {
      if (d.id().toStdString() != *microphoneId) continue;
      microphone = d;
      break;
    }
  }
  return std::make_unique<QtCameraSource>(*camera, microphone, photos);
}

}  // namespace oblanto
