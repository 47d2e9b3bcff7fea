/*
 * Shows a live camera on a slide, with sound if a microphone matches, and turns its photos into
 * image components. The constructor chooses the devices, asks for access and opens one capture
 * source, which resume() starts and pause() stops. A photo request goes to the source and comes
 * back by signal as a picture, which is encoded, put on the slide and followed by the configured
 * touch actions. Without a source the model still remembers its level and view.
 */
#include "media/camera/camera_view_model.h"

#include <QBuffer>

#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "base/uuid.h"
#include "components/component_services.h"
#include "core/main_thread.h"
#include "playback/model/group_play_node.h"
#include "playback/slide_view_model.h"

namespace oblanto {
namespace {

bool allowsPictures(const ContentType& content) {
  // Content that names no action allows no pictures. The answer is taken once, at construction,
  // and also decides how the source is opened.
  if (!content.data || !content.data->action) return false;
  return *content.data->action == CameraAction::all || *content.data->action == CameraAction::takepicture;
}

std::string configuredDevice(const ContentType& content) {
  // A device set in the data wins even when it is an empty string, which then selects the default
  // camera; the metadata counts only when the data has none.
  if (content.data && content.data->device()) return *content.data->device();
  if (const MetaType* meta = MetaType::first("devicename", content.metadata()); meta && meta->value)
    return *meta->value;
  return {};
}

}  // namespace

CameraViewModel::CameraViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                                 CaptureSystem& system, CapturePermission& permission, PhotoModelMaker makePhotoModel,
                                 QObject* parent)
    : VolumeViewModel(std::move(content), std::move(ref), control, parent),
      permission_(permission),
      makePhotoModel_(std::move(makePhotoModel)),
      canTakePicture_(allowsPictures(element())),
      fillMode_(cameraFillModeOf(element().data ? element().data->contentfillmode().value_or("") : "")),
      deviceName_(configuredDevice(element())),
      level_(volume() * playerLevel()) {
  std::optional<CaptureDeviceInfo> camera;
  if (deviceName_.empty()) {
    camera = system.defaultCamera();
  } else {
    const auto cameras = system.cameras();
    // When no camera is chosen for a configured name, the default camera is not tried in its
    // place.
    if (auto at = chooseCamera(cameras, deviceName_)) camera = cameras[*at];
  }
  if (!camera) {
    LOG_ERROR("no captureDevice found");
    return;
  }
  // Does not wait for the answer: the source is opened below whatever the user decides, and a
  // refusal is only logged.
  requestPermission(CaptureMedia::video);
  // Sound only from a microphone of the configured name.
  std::optional<std::string> microphone;
  if (!deviceName_.empty()) {
    const auto microphones = system.microphones();
    if (auto at = chooseMicrophone(microphones, deviceName_)) {
      microphone = microphones[*at].id;
      // Asked only once a microphone is chosen, so a camera without sound raises no question about
      // the microphone.
      requestPermission(CaptureMedia::audio);
    }
  }
  source_ = system.open(camera->id, microphone, canTakePicture_);
  if (!source_) {
    LOG_ERROR("failed to create AVCaptureDeviceInput from camera");
    return;
  }
  source_->setVolume(level_);
  connect(source_.get(), &CaptureSource::photoTaken, this, &CameraViewModel::photoTaken);
  connect(source_.get(), &CaptureSource::photoFailed, this, [](const QString& reason) {
    LOG_ERROR("failed to take photo {}", reason.isEmpty() ? std::string("unknown error") : reason.toStdString());
  });
  connect(source_.get(), &CaptureSource::failed, this, [name = componentName().toStdString()](const QString& reason) {
    LOG_ERROR("failed to create AVCaptureDeviceInput from camera");
    LOG_INFO("camera of {}: {}", name, reason.toStdString());
  });
}

CameraViewModel::~CameraViewModel() {
  if (source_) source_->stop();
}

void CameraViewModel::requestPermission(CaptureMedia media) {
  const std::string report = "authorization for capturing " + std::string(captureMediaName(media));
  switch (permission_.status(media)) {
    case CaptureAuthorization::notDetermined:
      // The callback holds only the text, not the model, so an answer that comes after the model
      // is destroyed does no harm.
      permission_.requestAccess(media, [report](bool granted) {
        if (!granted) DDLogCloud(report + " was denied", LogLevel::notice);
      });
      break;
    case CaptureAuthorization::restricted:
      DDLogCloud(report + " is restricted", LogLevel::notice);
      break;
    case CaptureAuthorization::denied:
      DDLogCloud(report + " was denied", LogLevel::notice);
      break;
    case CaptureAuthorization::authorized:
      break;
    case CaptureAuthorization::unknown:
      LOG_WARNING("{} is unknown", report);
      break;
  }
}

void CameraViewModel::resume() {
  runOnMainSync([this] {
    if (source_) source_->start();
  });
  VolumeViewModel::resume();
}

void CameraViewModel::pause(bool external) {
  runOnMainSync([this] {
    if (source_) source_->stop();
  });
  VolumeViewModel::pause(external);
}

void CameraViewModel::applyVolume(float level) {
  // Kept so that currentVolume() has an answer when no source could be opened.
  level_ = level;
  if (source_) source_->setVolume(level);
}

float CameraViewModel::currentVolume() const { return source_ ? source_->volume() : level_; }

void CameraViewModel::attachView(QVideoSink* sink) {
  view_ = sink;
  if (source_) source_->setVideoSink(sink);
}

void CameraViewModel::detachView(QVideoSink* sink) {
  // A view may detach after its successor has attached: if A gives way to B and then detaches, B
  // must keep its picture, so A's call is ignored.
  if (view_ != sink) return;
  view_ = nullptr;
  if (source_) source_->setVideoSink(nullptr);
}

void CameraViewModel::cameraTakePicture() {
  if (!canTakePicture_) return;
  if (!source_) {
    LOG_ERROR("failed to take photo unknown error");
    return;
  }
  source_->takePhoto();
}

std::vector<ComponentViewModel*> CameraViewModel::photos() const {
  std::vector<ComponentViewModel*> out;
  for (const auto& p : photos_)
    if (p) out.push_back(p.data());
  return out;
}

void CameraViewModel::photoTaken(const QImage& photo) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  // The checks run in order, so a null photo is never encoded. A failure returns before the slide
  // is changed and before the touch actions run.
  if (photo.isNull() || !buffer.open(QIODevice::WriteOnly) || !photo.save(&buffer, "JPG")) {
    LOG_ERROR("failed to take photo {}", photo.isNull() ? "unknown error" : "could not encode the picture");
    return;
  }
  const std::string id = makeUuidV4();
  auto content = ContentType::makeFlingoContent(id, ComponentType::image, true, false, 0.1f, 0.1f, 0.8f, 0.8f);
  // Taken now because content is moved into the photo's model below and is empty afterwards.
  const ContentRef ref = contentRefOf(*content);
  if (SlideViewModel* slide = this->slide(); slide && makePhotoModel_) {
    // A camera keeps its newest photos: each holds a picture of the device's full size.
    std::erase_if(photos_, [](const QPointer<ComponentViewModel>& p) { return p.isNull(); });
    // Room is made before the new photo is added, so the list does not grow past kMaximumPhotos;
    // the oldest goes first.
    while (photos_.size() >= kMaximumPhotos) {
      slide->removeComponentModel(photos_.front().data());
      photos_.pop_front();
    }
    auto image = makePhotoModel_(std::move(content), ref, control(), bytes);
    // The slide takes ownership in the next step, so the plain pointer is fetched before the move.
    // photos_ only watches the model and does not keep it alive.
    ComponentViewModel* shown = image.get();
    slide->appendComponentModel(std::move(image));
    shown->bringToFront();
    photos_.emplace_back(shown);
  }
  // Runs for each encoded photo, even when there was no slide or model maker to show it.
  if (element().eventlisteners() && element().eventlisteners()->takePicture) {
    auto& services = ComponentServices::of(control());
    if (services.runTouchActions) services.runTouchActions(*element().eventlisteners()->takePicture, control());
  }
}

}  // namespace oblanto
