#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QVideoSink>

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "base/model/content_mode.h"
#include "components/volume_view_model.h"
#include "platform/capture/capture_permission.h"
#include "platform/capture/capture_system.h"

namespace oblanto {

class ComponentViewModel;

// The live picture of a capture device on a slide, with the sound of its microphone of the same
// name at the component's volume. When the content allows it, a tap takes a photo that joins the
// slide as a draggable image in front of the others, and the "takePicture" actions run.
class CameraViewModel final : public oblanto::VolumeViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Component models are made by the component factory.")
  Q_PROPERTY(bool canTakePicture READ canTakePicture CONSTANT)
  Q_PROPERTY(QString fillMode READ fillMode CONSTANT)

 public:
  // The photos one camera keeps on its slide; a new one beyond removes the oldest.
  static constexpr std::size_t kMaximumPhotos = 20;

  // Makes the component that shows a photo taken (its record, its bytes); the factory hands it in.
  using PhotoModelMaker = std::function<std::unique_ptr<ComponentViewModel>(
      std::shared_ptr<ContentType> content, const ContentRef& ref, PlayControl& control, const QByteArray& bytes)>;

  CameraViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control, CaptureSystem& system,
                  CapturePermission& permission, PhotoModelMaker makePhotoModel, QObject* parent = nullptr);
  ~CameraViewModel() override;

  // Also run by the view when the component comes on screen: the live picture starts. Only a
  // pause and the model's release switch it off; play and stop leave it as it is.
  Q_INVOKABLE void resume() override;
  void pause(bool external) override;
  void applyVolume(float level) override;
  float currentVolume() const override;

  // The view's sink gets the live picture.
  Q_INVOKABLE void attachView(QVideoSink* sink);
  Q_INVOKABLE void detachView(QVideoSink* sink);
  Q_INVOKABLE void cameraTakePicture();

  bool canTakePicture() const { return canTakePicture_; }
  QString fillMode() const { return QString::fromLatin1(contentModeName(fillMode_)); }
  // The configured device name: the content's "device", else its "devicename" metadata.
  const std::string& deviceName() const { return deviceName_; }
  // None without a camera.
  CaptureSource* source() const { return source_.get(); }
  // The photos on the slide, oldest first.
  std::vector<ComponentViewModel*> photos() const;

 private:
  void requestPermission(CaptureMedia media);
  void photoTaken(const QImage& photo);

  CapturePermission& permission_;
  PhotoModelMaker makePhotoModel_;
  bool canTakePicture_;
  ContentMode fillMode_;
  std::string deviceName_;
  std::unique_ptr<CaptureSource> source_;
  QPointer<QVideoSink> view_;
  float level_ = 0;
  std::deque<QPointer<ComponentViewModel>> photos_;
};

}  // namespace oblanto
