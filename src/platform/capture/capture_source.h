#pragma once

#include <QImage>
#include <QObject>
#include <QString>

class QVideoSink;

namespace oblanto {

// The live picture of one capture device, drawn into a view's video sink, and the sound of its
// microphone (when it has one) played at a volume. Main thread.
class CaptureSource : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Where the live picture goes; none draws it nowhere.
  virtual void setVideoSink(QVideoSink* sink) = 0;
  virtual void start() = 0;
  // Switches the device off (its light goes out), its sound too.
  virtual void stop() = 0;
  virtual bool isActive() const = 0;
  // Takes one still photo: photoTaken or photoFailed follows, later.
  virtual void takePhoto() = 0;
  // The level of the device's sound, 0...1.
  virtual void setVolume(float level) = 0;
  virtual float volume() const = 0;

 signals:
  void photoTaken(const QImage& photo);
  // The reason is empty when the system gives none.
  void photoFailed(const QString& reason);
  // The device could not be used.
  void failed(const QString& reason);
};

}  // namespace oblanto
